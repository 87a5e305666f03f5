// SPDX-License-Identifier: MIT
// A server's score list as the game's frame loop meets it: the high-score window polls the client once a
// frame (every 16 ms here) until the list is in. Each run times every poll from the request to the list,
// against a server that sends the 500 rows asked for and one that sends 100,000. Counters: the longest poll
// (a frame waits that long), the polls and the rows kept. The baseline is what reading the whole reply on the
// main thread would cost one frame: TinyXML parsing it alone. The memory run reads the resident size of the
// process before a list is asked for and after it is in, twice over: what a read keeps for good.
#include <benchmark/benchmark.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/services/hiscores.h"
#include "shim/win/machine.h"
#include "tests/shim/net/loopback_server.h"

using namespace QN50;

namespace {

namespace fs = std::filesystem;

// This thread's processor time in milliseconds (what a poll itself costs, scheduling aside).
double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string ScoreList(int rows) {
    std::string text = "<hiscore><scores>";
    text.reserve(static_cast<size_t>(rows) * 64 + 64);
    for (int i = 1; i <= rows; ++i) {
        text += "<score rank=\"" + std::to_string(i) + "\" score=\"" + std::to_string(1000000 - i) +
                "\" name=\"p" + std::to_string(i) + "\" guid=\"" + std::to_string(i) + "\"/>";
    }
    return text + "</scores></hiscore>";
}

// A program folder with a user folder, the game's identity, and "hiscoreserver.txt" naming a server on
// 127.0.0.1 that answers with the reply of the moment. The current folder moves into it.
struct TScoreServer {
    fs::path root;
    std::string reply;
    std::unique_ptr<qntest::LoopbackServer> server;

    TScoreServer() {
        std::string pattern = (fs::temp_directory_path() / "qn_bench_hiscores_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        fs::create_directories(root / "user");
        fs::current_path(root);
        SetFileSystemRoots((root / "user").c_str(), "", "");
        SetConfig("encryptionkey", "BenchKey");
        SetConfig("gamename", "Quillmere");
        // As the program runs: large blocks go back to the system when freed.
        shim::ReturnLargeBlocksToSystem();
        server = std::make_unique<qntest::LoopbackServer>(
            [this](const qntest::HttpRequest&) { return qntest::Reply(200, reply); });
        std::ofstream(root / "hiscoreserver.txt") << server->Url("/go/hiscore");
    }
    ~TScoreServer() {
        server.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

TScoreServer& Server() {
    static TScoreServer server;
    return server;
}

void BM_ScoreListPolledEachFrame(benchmark::State& state) {
    TScoreServer& server = Server();
    server.reply = ScoreList(static_cast<int>(state.range(0)));
    TKvHiscores client(false);
    client.SetInfo(1, "Ann");
    client.SetInfo(2, "easy");
    double longest = 0.0, longestWork = 0.0;
    int polls = 0;
    for (auto _ : state) {
        client.RequestScores(0);
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const double startWork = ThreadMs();
            const int result = client.PollRequest(nullptr, nullptr);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            longestWork = std::max(longestWork, ThreadMs() - startWork);
            ++polls;
            if (result != kHiscorePollRunning) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    state.counters["longest_poll_ms"] = longest;
    state.counters["longest_poll_cpu_ms"] = longestWork;
    state.counters["polls"] = benchmark::Counter(polls, benchmark::Counter::kAvgIterations);
    state.counters["rows_kept"] = client.GetScoreCount(false);
    state.counters["reply_MB"] = static_cast<double>(server.reply.size()) / (1 << 20);
}
BENCHMARK(BM_ScoreListPolledEachFrame)->Arg(500)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The process's resident size in MB (the second figure of /proc/self/statm, in pages).
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Asks for the list and polls it in as the window does.
void ReadList(TKvHiscores& client) {
    client.RequestScores(0);
    while (client.PollRequest(nullptr, nullptr) == kHiscorePollRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

// The resident size before a list is asked for and after it is in, for a first and a second read. Not a
// timing: one pass, the counters are what matters.
void BM_ScoreListResidentMemory(benchmark::State& state) {
    TScoreServer& server = Server();
    server.reply = ScoreList(static_cast<int>(state.range(0)));
    TKvHiscores client(false);
    client.SetInfo(1, "Ann");
    client.SetInfo(2, "easy");
    double before = 0.0, afterFirst = 0.0, afterSecond = 0.0;
    for (auto _ : state) {
        before = ResidentMb();
        ReadList(client);
        afterFirst = ResidentMb();
        ReadList(client);
        afterSecond = ResidentMb();
    }
    state.counters["resident_before_MB"] = before;
    state.counters["kept_first_read_MB"] = afterFirst - before;
    state.counters["kept_second_read_MB"] = afterSecond - afterFirst;
    state.counters["rows_kept"] = client.GetScoreCount(false);
    state.counters["reply_MB"] = static_cast<double>(server.reply.size()) / (1 << 20);
}
BENCHMARK(BM_ScoreListResidentMemory)->Arg(500)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// What one frame would wait if the reply were read on the main thread.
void BM_BaselineParseOnOneThread(benchmark::State& state) {
    const std::string reply = ScoreList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(reply.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_BaselineParseOnOneThread)->Arg(500)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

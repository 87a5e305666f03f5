// SPDX-License-Identifier: MIT
// The same loops and recursive function run in the scene-script interpreter and in the lua5.1 program,
// with the ratio of their times printed at the end. The Lua side runs in a child process (no shell) and
// times each repetition itself with os.clock; the numbers reach the benchmark as manual times.
#include "player/script/pas_calc.h"
#include "player/script/script_context.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TWorkload {
    const char* name;
    const char* script;  // the interpreter's form
    const char* lua;     // the same work in Lua, on global variables as the script has them
    int repetitions;
};

const TWorkload kWorkloads[] = {
    {"for_sum", "I := 0; X := 0; FOR I := 1 TO 100000 DO X := X + I",
     "x = 0 for i = 1, 100000 do x = x + i end", 20},
    {"while_concat", "S := ''; N := 0; WHILE N < 2000 DO BEGIN S := S + 'ab'; N := N + 1 END",
     "s = '' n = 0 while n < 2000 do s = s .. 'ab' n = n + 1 end", 50},
    {"case_dispatch",
     "I := 0; X := 0; FOR I := 1 TO 20000 DO CASE I - (I SHR 2) * 4 OF 0: X := X + 1; 1 .. 2: X := X + 2; "
     "ELSE X := X - 1; END",
     "x = 0 for i = 1, 20000 do local k = i % 4 if k == 0 then x = x + 1 elseif k >= 1 and k <= 2 then "
     "x = x + 2 else x = x - 1 end end",
     20},
    {"fib_recursive",
     "FUNCTION FIB(N); BEGIN IF N < 2 THEN RESULT := N ELSE RESULT := FIB(N - 1) + FIB(N - 2) END; X := "
     "FIB(18)",
     "function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end x = fib(18)", 10},
};

void RunScript(benchmark::State& state, const TWorkload& w) {
    zp::TScriptContext context;
    zp::TPasCalc calc(context);
    for (auto _ : state) {
        calc.Vars().Clear();
        if (!calc.Execute(w.script)) {
            state.SkipWithError(("script failed: " + calc.ErrorMessage()).c_str());
            break;
        }
    }
}

// Runs lua5.1 with a driver that times `repetitions` runs of the workload; false when it cannot run.
bool LuaTimes(const TWorkload& w, std::vector<double>& seconds, std::string& failure) {
    std::ostringstream driver;
    driver << "local f = assert(loadstring([==[" << w.lua << "]==]))\n"
           << "for i = 1, " << w.repetitions << " do\n"
           << "  local t0 = os.clock(); f(); io.write(string.format('%.9f\\n', os.clock() - t0))\n"
           << "end\n";
    const std::string code = driver.str();
    int out[2];
    if (pipe(out) != 0) {
        failure = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "lua5.1", flag = "-e";
    char* argv[] = {program.data(), flag.data(), const_cast<char*>(code.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "lua5.1", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "lua5.1 did not run (scripts/install-deps installs it)";
        return false;
    }
    std::istringstream lines(text);
    for (double s; lines >> s;) seconds.push_back(s);
    if (static_cast<int>(seconds.size()) != w.repetitions) {
        failure = "lua5.1 gave no times";
        return false;
    }
    return true;
}

void RunLua(benchmark::State& state, const TWorkload& w) {
    std::vector<double> seconds;
    std::string failure;
    if (!LuaTimes(w, seconds, failure)) {
        state.SkipWithError(failure.c_str());
        for (auto _ : state) {
        }
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++ % seconds.size()]);
}

// Prints as usual and keeps each run's time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports)
            if (!r.error_occurred && r.iterations > 0)
                seconds_[r.run_name.function_name] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    void PrintRatios() const {
        std::printf("\n%-16s %14s %14s %10s\n", "workload", "tessaly (ms)", "lua5.1 (ms)", "ratio");
        for (const TWorkload& w : kWorkloads) {
            auto mine = seconds_.find(std::string(w.name) + "/tessaly");
            auto lua = seconds_.find(std::string(w.name) + "/lua5.1");
            if (mine == seconds_.end() || lua == seconds_.end() || lua->second <= 0) {
                std::printf("%-16s %14s\n", w.name, "(not measured)");
                continue;
            }
            std::printf("%-16s %14.3f %14.3f %9.1fx\n", w.name, mine->second * 1e3, lua->second * 1e3,
                        mine->second / lua->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const TWorkload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string(w.name) + "/tessaly").c_str(), [&w](benchmark::State& s) {
            RunScript(s, w);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(w.name) + "/lua5.1").c_str(),
                                     [&w](benchmark::State& s) { RunLua(s, w); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(w.repetitions);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

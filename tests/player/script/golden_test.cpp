// SPDX-License-Identifier: MIT
// Runs every script of the corpus in golden/ and compares what it leaves with the expected file beside it
// (NAME.pas -> NAME.out). QN_UPDATE_GOLDEN=1 writes the expected files instead (review the diff).
//
// Directives, each on a line of its own at the top of a script (they are comments to the compiler):
//   //! event ID NAME      run as element ID's event script NAME on the pool, instead of through Execute
//   //! text ID=TEXT       the scene's localised text of ID
//   //! script ID NAME SRC element ID's event script NAME
//   //! steps N            stop the run after N statements (for scripts that would not end)
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zp::test {
namespace {

namespace fs = std::filesystem;

fs::path CorpusFolder() {
    const char* src = std::getenv("QN_SOURCE_DIR");
    return fs::path(src ? src : ".") / "tests/player/script/golden";
}

std::vector<std::string> ListCases() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(CorpusFolder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pas") names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class GoldenScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenScript, MatchesExpected) {
    const fs::path script = CorpusFolder() / (GetParam() + ".pas");
    const fs::path expected = CorpusFolder() / (GetParam() + ".out");
    const std::string source = ReadFile(script);

    TScriptRunner runner;
    runner.host.includeFolder = (CorpusFolder() / "include").string();
    std::string eventElement, eventName;
    long steps = 0;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line) && line.rfind("//!", 0) == 0) {
        std::istringstream words(line.substr(3));
        std::string directive;
        words >> directive;
        if (directive == "event") {
            words >> eventElement >> eventName;
        } else if (directive == "text") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            const size_t eq = rest.find('=');
            runner.host.texts[rest.substr(0, eq)] = rest.substr(eq + 1);
        } else if (directive == "script") {
            std::string id, event, rest;
            words >> id >> event;
            std::getline(words >> std::ws, rest);
            runner.SetScript(id, event, rest);
        } else if (directive == "steps") {
            words >> steps;
        } else {
            FAIL() << "unknown directive " << directive;
        }
    }
    if (steps > 0) {
        for (int i = 0; i < TCalcPool::kSize; ++i) {
            runner.pool().At(i).SetStepCallback([steps, count = 0L](TPasCalc& calc) mutable {
                if (++count >= steps) calc.SetStop(true);
            });
        }
    }

    TPasCalc& calc =
        eventElement.empty() ? runner.Exec(source) : runner.RunEvent(eventElement, eventName, source);
    const std::string actual = runner.Report(calc);

    if (const char* update = std::getenv("QN_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(expected, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected << " is missing; run with QN_UPDATE_GOLDEN=1";
    EXPECT_EQ(actual, ReadFile(expected)) << "script " << script;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenScript, ::testing::ValuesIn(ListCases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace zp::test

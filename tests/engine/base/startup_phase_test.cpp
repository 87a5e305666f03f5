// SPDX-License-Identifier: MIT
// Start-up phases on a clock the test moves by hand.
#include "engine/base/startup_phase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/base/log.h"

namespace QN50 {
namespace {

class StartupPhaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads m_now of this fixture and keeps a pointer to it, so the timing is
        // restarted in TearDown while the fixture still exists.
        RestartStartupTiming([this] { return m_now; });
    }
    void TearDown() override {
        RestartStartupTiming();
        InitLog("");
    }

    // The clock counts in seconds and the results are in milliseconds: moving m_now by 0.002 is 2
    // ms.
    double Ms(TStartupPhaseId phase) { return GetStartupPhaseMs(phase); }

    double m_now = 100.0;
};

TEST_F(StartupPhaseTest, NestedPhasesPauseTheOuterOneAndTheRestIsOther) {
    m_now += 0.002;  // before any phase
    {
        TStartupPhase scripts(TStartupPhaseId::kScripts);
        m_now += 0.010;
        {
            TStartupPhase textures(TStartupPhaseId::kTextures);
            m_now += 0.030;
            {
                TStartupPhase fonts(TStartupPhaseId::kFonts);
                m_now += 0.004;
            }
            m_now += 0.001;
        }
        m_now += 0.005;
    }
    m_now += 0.003;
    // Time goes to the innermost open phase only. Scripts gets 10 + 5, textures 30 + 1, fonts 4,
    // and the 2 ms before and 3 ms after the phases go to other. Together that is the 55 ms the
    // clock moved.
    EXPECT_NEAR(Ms(TStartupPhaseId::kScripts), 15.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kTextures), 31.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kFonts), 4.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kOther), 5.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kSettings), 0.0, 1e-6);
}

TEST_F(StartupPhaseTest, APhaseOpenedTwiceAddsUp) {
    for (int i = 0; i < 3; ++i) {
        TStartupPhase strings(TStartupPhaseId::kStrings);
        m_now += 0.0025;
    }
    EXPECT_NEAR(Ms(TStartupPhaseId::kStrings), 7.5, 1e-6);
}

TEST_F(StartupPhaseTest, OtherThreadsChargeNothing) {
    std::thread([this] {
        TStartupPhase textures(TStartupPhaseId::kTextures);
        m_now += 0.020;
    }).join();
    // The phase was opened on another thread, so its 20 ms count as other. The join above comes
    // before these reads, so m_now needs no lock.
    EXPECT_NEAR(Ms(TStartupPhaseId::kTextures), 0.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kOther), 20.0, 1e-6);
}

TEST_F(StartupPhaseTest, TheReportIsWrittenOnceAndEndsTheTiming) {
    // The random number keeps test runs that share a temporary folder from reading each other's
    // log.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("startup_phase_" + std::to_string(std::random_device()()));
    InitLog(folder.string().c_str());
    {
        TStartupPhase device(TStartupPhaseId::kDevice);
        m_now += 0.0801;
        TStartupPhase frame(TStartupPhaseId::kFirstFrame);
        m_now += 0.050;
        // Both phases are still open here. Device was paused at 80.1 ms when the first frame phase
        // began, and that one has 50 ms, which makes the 130.1 ms in the report.
        ReportFirstFrame();
        // Inside a phase that began before the report: nothing more is charged, and a second report is
        // not written.
        m_now += 1.0;
        ReportFirstFrame();
    }
    // The guards have closed by now, and this second must not turn up under other either.
    m_now += 1.0;
    EXPECT_NEAR(Ms(TStartupPhaseId::kDevice), 80.1, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kFirstFrame), 50.0, 1e-6);
    EXPECT_NEAR(Ms(TStartupPhaseId::kOther), 0.0, 1e-6);

    std::ifstream file(folder / "logfile.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    const std::string expected =
        ": First frame shown 130.1 ms after start (settings 0.0, file index 0.0, strings 0.0, preferences "
        "0.0, sound 0.0, device 80.1, glyph calibration 0.0, scripts 0.0, fonts 0.0, textures 0.0, first "
        "frame 50.0; other 0.0); steady clock 100.000000 s at start, 100.130100 s now\n";
    // The expected text begins with the colon, so whatever the log puts in front of it on the line
    // is not compared.
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Equal first and last positions mean a single report. The search is case-sensitive, so the
    // \"first frame\" in the list of phases does not count as another match.
    EXPECT_EQ(log.find("First frame"), log.rfind("First frame")) << log;
    std::filesystem::remove_all(folder);
}

TEST(StartupPhaseNames, EveryPhaseHasItsName) {
    EXPECT_STREQ(GetStartupPhaseName(TStartupPhaseId::kOther), "other");
    EXPECT_STREQ(GetStartupPhaseName(TStartupPhaseId::kFileIndex), "file index");
    EXPECT_STREQ(GetStartupPhaseName(TStartupPhaseId::kFirstFrame), "first frame");
    // kCount is the end marker and not a phase, so its name is the empty string and not a null
    // pointer.
    EXPECT_STREQ(GetStartupPhaseName(TStartupPhaseId::kCount), "");
}

}  // namespace
}  // namespace QN50

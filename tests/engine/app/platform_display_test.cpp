// SPDX-License-Identifier: MIT
// The platform's display mode, device reset, clipboard and web pages, on the offscreen video driver.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine/base/settings.h"
#include "engine/lua/task.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using PlatformDisplayTest = EngineHarness;

int32_t Multisample() {
    int32_t level = -1;
    TPlatform::Instance()->GetDisplayMode(nullptr, nullptr, nullptr, nullptr, &level);
    return level;
}

TEST_F(PlatformDisplayTest, MultisampleFallsBackToWhatTheDeviceHas) {
    Game().openWindow = false;
    int32_t asked6 = -1, fullscreen = -1, asked3 = -1;
    Game().onInit = [&] {
        // The software renderer offers at most 4 samples.
        TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 6);
        asked6 = Multisample();
        // A switch to full screen starts again without multisampling.
        TPlatform::Instance()->SetFullscreen(true);
        fullscreen = Multisample();
        // Odd levels mean none, and the descent still ends.
        TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 3);
        asked3 = Multisample();
        return false;
    };
    Run("");
    EXPECT_EQ(asked6, 4);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(asked3, 0);
}

TEST_F(PlatformDisplayTest, WindowThatCannotBeMadeEndsTheProgramWithMinusOne) {
    // The dummy video driver makes no window with a GL context.
    const char* driver = getenv("SDL_VIDEODRIVER");
    const std::string driverBefore = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    bool deviceAvailable = true;
    Game().onInit = [&] {
        deviceAvailable = TPlatform::Instance()->GetData()->GetFramework().GetDevice() != nullptr;
        return true;
    };
    EXPECT_EQ(Run(""), -1);
    // The cases after this one in the same process draw on the driver they were given.
    if (driverBefore.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", driverBefore.c_str(), 1);
    EXPECT_FALSE(deviceAvailable);
    EXPECT_EQ(Game().frames, 0);
}

// Counts its runs; stays registered.
class TCountingTask : public TTask {
public:
    explicit TCountingTask(int* runs) : m_runs(runs) {}
    bool Run() override {
        ++*m_runs;
        return true;
    }

private:
    int* m_runs;
};

TEST_F(PlatformDisplayTest, DeviceResetRunsTheResetTasksOnceAndKeepsTheDevice) {
    int runs = 0, runsAfterSameMode = -1;
    bool available = false;
    Game().onInit = [&] {
        TPlatform::Instance()->AddResetTask(new TCountingTask(&runs));
        // A new back-buffer size resets the device.
        TPlatform::Instance()->SetDisplayMode(800, 600, false, false, 0);
        available = TPlatform::Instance()->IsDeviceAvailable();
        // The same mode again changes nothing.
        TPlatform::Instance()->SetDisplayMode(800, 600, false, false, 0);
        runsAfterSameMode = runs;
        return false;
    };
    Run("");
    EXPECT_EQ(runsAfterSameMode, 1);
    EXPECT_TRUE(available);
}

TEST_F(PlatformDisplayTest, ClipboardRoundTripsUtf8) {
    std::string read;
    bool written = false;
    Game().onInit = [&] {
        written = TPlatform::Instance()->StringToClipboard("Grüße ✓");
        read = TPlatform::Instance()->GetClipboardText().CStr();
        return false;
    };
    Run("");
    EXPECT_TRUE(written);
    EXPECT_EQ(read, "Grüße ✓");
}

// A program that writes its arguments, one per line, to the file named by $QN_RECORD.
std::string MakeRecorder(const fs::path& path) {
    std::ofstream out(path);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QN_RECORD.tmp\"\n"
           "mv \"$QN_RECORD.tmp\" \"$QN_RECORD\"\n";
    out.close();
    chmod(path.c_str(), 0755);
    return path.string();
}

std::string WaitFor(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text a shell would act on arrives as one argument, untouched.
constexpr const char* kUrl = "https://example.org/a?b=1&c=$(id);d|e`id`";

TEST_F(PlatformDisplayTest, WebPageOpensWithTheDesktopHandler) {
    fs::create_directories(m_root / "bin");
    MakeRecorder(m_root / "bin" / "xdg-open");
    setenv("PATH", ((m_root / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
    setenv("QN_RECORD", (m_root / "record").c_str(), 1);
    bool started = false;
    Game().openWindow = false;
    Game().onInit = [&] {
        started = TPlatform::Instance()->OpenUrl(kUrl);
        return false;
    };
    Run("");
    EXPECT_TRUE(started);
    EXPECT_EQ(WaitFor(m_root / "record"), std::string(kUrl) + "\n");
}

TEST_F(PlatformDisplayTest, OnlyWebAddressesFromContentAreOpened) {
    fs::create_directories(m_root / "bin");
    MakeRecorder(m_root / "bin" / "xdg-open");
    setenv("PATH", ((m_root / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
    setenv("QN_RECORD", (m_root / "record").c_str(), 1);
    std::vector<bool> opened;
    Game().openWindow = false;
    Game().onInit = [&] {
        for (const char* link : {"file:///etc/passwd", "/home/u/x.desktop", "javascript:alert(1)",
                                 "smb://host/share", "--help", "www.example.org/a"}) {
            opened.push_back(TPlatform::Instance()->OpenUrl(link));
        }
        return false;
    };
    Run("");
    EXPECT_EQ(opened, (std::vector<bool>{false, false, false, false, false, true}));
    // The one accepted link is the first thing the handler ever saw.
    EXPECT_EQ(WaitFor(m_root / "record"), "http://www.example.org/a\n");
    EXPECT_NE(LogText().find("Not a web address, not opened: --help"), std::string::npos);
}

TEST_F(PlatformDisplayTest, HostedWebPageOpensWithTheHostProgram) {
    const std::string recorder = MakeRecorder(m_root / "recorder");
    setenv("QN_RECORD", (m_root / "record").c_str(), 1);
    Game().openWindow = false;
    Game().onInit = [&] {
        TPlatform::Instance()->OpenUrl(kUrl);
        return false;
    };
    Run(("--axtest -host=" + recorder).c_str());
    EXPECT_EQ(WaitFor(m_root / "record"), std::string(kUrl) + "\n");
}

}  // namespace
}  // namespace qntest

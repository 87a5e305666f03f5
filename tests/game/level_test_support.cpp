// SPDX-License-Identifier: MIT
#include "tests/game/level_test_support.h"

#include <cstdlib>
#include <filesystem>

#include "game/vp/audio_manager.h"

namespace qntest {

using namespace QN50;

namespace {

// The two bodies live in function statics, so the engine callbacks set by RunGame can reach them
// without capturing them. Each RunGame overwrites both, and an empty frame body means the run ends
// after init.
std::function<void()>& InitBody() {
    static std::function<void()> body;
    return body;
}

std::function<void(int)>& FrameBody() {
    static std::function<void(int)> body;
    return body;
}

}  // namespace

void LevelHarness::SetUp() {
    EngineHarness::SetUp();
    // The clock is a static that outlasts a test, so it is rewound here; the platform gets the
    // value only when onInit calls SetNow.
    Now() = kStartTime;
    Write("assets/scripts/mainloop.lua", "");
    Game().openWindow = false;
    Game().onEvent = [](TPlatformEvent* event) { return GameEvent(event); };
    Game().onDraw = [] { GameDraw(); };
}

void LevelHarness::CopyDemoAssets(bool keepStartScript) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    // A failed assert leaves only this function, so the calling test or SetUp still goes on.
    ASSERT_NE(source, nullptr);
    fs::copy(fs::path(source) / "demo/quillmere/assets", m_root / "assets",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The game starts into no menu.
    if (!keepStartScript) Write("assets/scripts/mainloop.lua", "");
}

void LevelHarness::RunMessageLoop() const {
    // CopyDemoAssets writes the same file, so call this after it.
    Write("assets/scripts/mainloop.lua", "return function() while true do WaitForMessage() end end\n");
}

uint32_t& LevelHarness::Now() {
    static uint32_t now = kStartTime;
    return now;
}

void LevelHarness::SetNow(uint32_t now) {
    Now() = now;
    TPlatform::Instance()->GetData()->SetDrivenTime(now);
}

int LevelHarness::RunGame(std::function<void()> onInit, std::function<void(int)> onFrame) {
    InitBody() = std::move(onInit);
    FrameBody() = std::move(onFrame);
    const bool asTheProgram = m_asTheProgram;
    // A test's run keeps the game's globals for the test to inspect, but not the sounds of its engine.
    Game().onShutdown = asTheProgram ? GameShutdown : [] { vpCAudioManagerKV::Instance()->StopAll(); };
    Game().onInit = [asTheProgram] {
        SetNow(Now());
        SetGameIdentity();
        kvInit("");
        if (!asTheProgram) {
            Manager()->RegisterWindowType("TestLevel", &TTestLevel::Create);
            CGameGlobals::Get()->CreateNewUser("Ada");
        }
        // The player and TestLevel already exist here unless the run goes as the program.
        if (InitBody()) InitBody()();
        if (!FrameBody()) TPlatform::Instance()->PostQuit(0);
        return true;
    };
    // The clock moves before the update, so the update and the frame body see the same time:
    // untouched, frame 80 runs at 100000 + 80 * 16 = 101280.
    Game().onFrame = [giveUp = m_giveUpFrame](int frame) {
        SetNow(Now() + kFrameMs);
        GameUpdate(kFrameMs / 1000.0f);
        if (FrameBody()) FrameBody()(frame);
        if (frame == giveUp) TPlatform::Instance()->PostQuit(1);
    };
    return Run("");
}

}  // namespace qntest

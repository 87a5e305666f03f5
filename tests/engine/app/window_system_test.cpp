// SPDX-License-Identifier: MIT
// The engine run with its window system: the platform makes the window manager, its window script and
// the root screen, and the manager's frame and input entry points work on the running program.
#include "engine/app/window_system.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/ui/message.h"
#include "engine/ui/screen.h"
#include "engine/ui/task.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using WindowSystemTest = EngineHarness;

// Counts the clicks it takes and its own deletion.
class TClickCounter : public TWindow {
public:
    bool OnLButtonDown(TPoint point) override {
        ++clicks;
        lastClick = point;
        return true;
    }
    ~TClickCounter() override { ++deletions; }

    static inline int clicks = 0;
    static inline TPoint lastClick;
    static inline int deletions = 0;
};

// A per-frame task of the platform: it runs only when the window manager's update runs.
class TCountingTask : public TTask {
public:
    bool Run() override {
        ++runs;
        return true;
    }
    static inline int runs = 0;
};

TWindowManager* Manager() {
    return TPlatform::Instance()->GetWindowManager();
}

TEST_F(WindowSystemTest, ThePlatformRunsTheWindowManager) {
    static size_t routed = 0;
    Game().onInit = [] {
        TWindowManager* manager = Manager();
        EXPECT_NE(manager, nullptr);
        if (!manager) return false;
        TScreen* screen = manager->GetScreen();
        EXPECT_NE(screen, nullptr);
        if (!screen) return false;
        EXPECT_EQ(screen->GetName(), "_screen_");
        EXPECT_EQ(manager->GetTopModal(), screen);
        EXPECT_EQ(screen->GetWidth(), 1024);
        EXPECT_EQ(screen->GetHeight(), 768);
        EXPECT_EQ(GetWindowSystem().GetScreenSize().x, 1024);
        EXPECT_EQ(GetWindowSystem().GetScreenSize().y, 768);

        // The window script is installed with its Lua state and the manager's own functions.
        TWindowScript* script = manager->GetWindowScript();
        EXPECT_NE(script, nullptr);
        if (!script) return false;
        lua_State* L = script->GetLuaState();
        lua_getglobal(L, "SetTopModalOnly");
        EXPECT_TRUE(lua_isfunction(L, -1));
        lua_pop(L, 1);
        EXPECT_EQ(script->GetCurrentWindow(), screen);

        auto* counter = new TClickCounter();
        counter->SetPosition(100, 100);
        counter->SetSize(200, 200);
        screen->AddChild(counter, true);
        TPlatform::Instance()->AddTask(new TCountingTask());
        WindowSystemTest::PushButton(SDL_BUTTON_LEFT, true, 150, 170);
        WindowSystemTest::PushButton(SDL_BUTTON_LEFT, false, 150, 170);
        return true;
    };
    Game().onFrame = [](int frame) {
        TWindowManager* manager = Manager();
        // What the game's event and update callbacks do.
        for (; routed < Game().events.size(); ++routed) manager->HandleMessage(Game().events[routed]);
        manager->Update(0.016f);
        if (frame == 3) {
            // A quit message, whatever its target, ends the program through the platform.
            manager->PostMessage(new TMessage(kQuitNow, "quit", 0));
            manager->Update(0.016f);
        }
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(TClickCounter::clicks, 1);
    EXPECT_EQ(TClickCounter::lastClick.x, 50);
    EXPECT_EQ(TClickCounter::lastClick.y, 70);
    EXPECT_GE(TCountingTask::runs, 3);
    // The windows left at shutdown are deleted with the window manager.
    EXPECT_EQ(TClickCounter::deletions, 1);
    EXPECT_FALSE(GetWindowSystem().HasWindowManager());
    EXPECT_EQ(GetWindowSystem().GetScreenSize().x, 0);
}

}  // namespace
}  // namespace qntest

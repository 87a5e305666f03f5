// SPDX-License-Identifier: MIT
// The engine run with its window system: the platform makes the window manager, its window script and
// the root screen, and the manager's frame and input entry points work on the running program; the string
// files load in their order, the glyph drawer comes with the first display mode, and Alt+F1 shows the
// statistics overlay in a frame.
#include "engine/app/window_system.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/message.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/screen.h"
#include "engine/ui/text/string_table.h"
#include "engine/lua/task.h"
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

std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string sheet = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n";
    for (const auto& [label, text] : rows) {
        sheet += "<Row><Cell><Data ss:Type=\"String\">" + label +
                 "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
    }
    return sheet + "</Table></Worksheet></Workbook>\n";
}

TEST_F(WindowSystemTest, StringFilesLoadAtStartUpAndLaterFilesOverrideEarlierLabels) {
    Write("assets/strings.xml", Sheet({{"hello", "Hello"}, {"bye", "Bye"}, {"keep", "kept"}}));
    const std::string user = fs::relative(UserFolder(), m_root).string() + "/";
    Write(user + "strings_fr.xml", Sheet({{"bye", "Au revoir"}}));
    Write(user + "string-extra.xml.old", Sheet({{"extra", "also read"}}));
    // Not string files: the name must begin with "string" and contain ".xml".
    Write(user + "mystrings.xml", Sheet({{"hello", "wrong"}}));
    Write(user + "strings.txt", Sheet({{"keep", "wrong"}}));
    Game().openWindow = false;
    std::vector<std::string> seen;
    Game().onInit = [&] {
        TStringTable* table = TPlatform::Instance()->GetStringTable();
        EXPECT_NE(table, nullptr);
        if (!table) return false;
        for (const char* label : {"hello", "bye", "keep", "extra"})
            seen.push_back(table->GetString(label).CStr());
        return false;
    };
    Run("");
    const std::vector<std::string> expected = {"Hello", "Au revoir", "kept", "also read"};
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowSystemTest, TheFirstDisplayModeMakesTheGlyphDrawerAndTheTeardownDeletesIt) {
    bool drawerMade = false;
    Game().onInit = [&] {
        drawerMade = TKvMiniVecDraw::GetInstance() != nullptr;
        EXPECT_NE(TFontCache::Instance().Get("__DEFAULT"), nullptr);
        return false;
    };
    Run("");
    EXPECT_TRUE(drawerMade);
    EXPECT_EQ(TKvMiniVecDraw::GetInstance(), nullptr);
}

// Red pixels in the overlay's box at the top left of a captured frame; anything else lit anywhere.
struct TRedCount {
    int32_t inBox = 0;
    int32_t outside = 0;
};

TEST_F(WindowSystemTest, AltF1ShowsTheStatisticsOverlayInAFrame) {
    constexpr int32_t kWidth = 1024, kHeight = 768;
    TTexturePtr capture;
    std::vector<TRedCount> counts;
    auto count = [&] {
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        TRedCount found;
        if (!capture->Lock(&pixels, &pitch, TTexture::kLockRead)) return found;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t pixel = pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
                if (pixel == 0) continue;
                const bool red = (pixel & 0x0000FFFFu) == 0;
                (red && x < 300 && y < 64 ? found.inBox : found.outside) += 1;
            }
        }
        capture->Unlock();
        return found;
    };
    Game().onInit = [&] {
        capture = TTexture::Create(kWidth, kHeight, true, TTexture::kPlain);
        return capture != nullptr;
    };
    // The frames a window manager would draw: nothing but the overlay.
    Game().onDraw = [] {
        TRenderer* renderer = TRenderer::GetInstance();
        if (renderer->BeginDraw()) renderer->EndDraw();
    };
    Game().onFrame = [&](int frame) {
        switch (frame) {
            case 1:
            case 4:
                TRenderer::GetInstance()->SetCaptureTexture(capture);
                break;
            case 2:
                counts.push_back(count());
                PushKey(SDLK_F1, SDL_SCANCODE_F1, true, KMOD_LALT);
                PushKey(SDLK_F1, SDL_SCANCODE_F1, false, KMOD_LALT);
                break;
            case 5:
                counts.push_back(count());
                TPlatform::Instance()->PostQuit(0);
                break;
            default:
                break;
        }
    };
    EXPECT_EQ(Run(""), 0);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].inBox, 0);
    EXPECT_EQ(counts[0].outside, 0);
    // Red text in the black box at the top left, and nothing elsewhere.
    EXPECT_GT(counts[1].inBox, 300);
    EXPECT_EQ(counts[1].outside, 0);
}

}  // namespace
}  // namespace qntest

// SPDX-License-Identifier: MIT
// The demo's content, copied into a temporary program folder and broken as a content author might break
// it, run the way the game shell runs it: the start script on the screen, every event to the window
// manager, a close request running the quit script. Whatever fails in the scripts, the menu keeps working: a
// click on "Quit" ends the program.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "engine/app/platform.h"
#include "engine/ui/input_event.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/text_edit.h"
#include "engine/ui/window_manager.h"
#include "game/game_entry.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

// A run whose menu stopped answering is ended here, with an exit code no quit of the menu gives.
constexpr int kGiveUpFrame = 600;
constexpr int kGaveUp = 77;

TWindowManager* Manager() {
    return TPlatform::Instance() ? TPlatform::Instance()->GetWindowManager() : nullptr;
}

class DemoContentTest : public EngineHarness {
protected:
    void SetUp() override {
        EngineHarness::SetUp();
        const char* source = std::getenv("QN_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::copy(fs::path(source) / "demo/quillmere/assets", m_root / "assets",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Game().onInit = [] {
            TWindowManager* manager = Manager();
            return manager && manager->RunWindowFile(manager->GetScreen(), "scripts/mainloop.lua");
        };
        Game().onEvent = [](TPlatformEvent* event) {
            TWindowManager* manager = Manager();
            if (!manager) return true;
            if (event->type == kEventClose)
                manager->RunWindowFile(manager->GetScreen(), "scripts/quitverify.lua");
            manager->HandleMessage(*event);
            return true;
        };
        Game().onDraw = [] {
            if (TWindowManager* manager = Manager()) manager->Draw();
        };
        Game().onFrame = [this](int frame) {
            if (TWindowManager* manager = Manager()) manager->Update(1.0f / 60);
            if (auto step = m_steps.find(frame); step != m_steps.end()) step->second();
            if (frame == kGiveUpFrame) TPlatform::Instance()->PostQuit(kGaveUp);
        };
    }

    // Replaces the first `from` in a file of the copied content.
    void Change(const std::string& file, const std::string& from, const std::string& to) {
        const fs::path path = m_root / "assets" / file;
        std::string text = Read(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs at the frame.
    void At(int frame, std::function<void()> step) { m_steps[frame] = std::move(step); }

    static void Click(int x, int y) {
        PushButton(SDL_BUTTON_LEFT, true, x, y);
        PushButton(SDL_BUTTON_LEFT, false, x, y);
    }
    static void ClickPlay() { Click(512, 424); }
    static void ClickQuit() { Click(512, 494); }

    // The lines of the log that hold every one of the texts.
    std::string LogLinesWith(std::initializer_list<const char*> texts) const {
        std::istringstream log(LogText());
        std::string line, found;
        while (std::getline(log, line)) {
            bool all = true;
            for (const char* text : texts) all = all && line.find(text) != std::string::npos;
            if (all) found += line + "\n";
        }
        return found;
    }

    // Runs the program; it must end through the menu's Quit (or a close request), not by giving up.
    void RunToQuit() {
        EXPECT_EQ(Run("--multiple"), 0) << LogText();
        EXPECT_LT(Game().frames, kGiveUpFrame);
        EXPECT_TRUE(Game().shutdownCalled);
    }

    std::map<int, std::function<void()>> m_steps;
};

TEST_F(DemoContentTest, UnchangedMenuQuits) {
    At(5, ClickQuit);
    RunToQuit();
    EXPECT_EQ(LogLinesWith({"Lua error"}), "");
}

TEST_F(DemoContentTest, ErrorInAButtonCommandLeavesTheMenuWorking) {
    Change("scripts/mainloop.lua", "gPlayerName = GetLabel( \"playername\" )", "NoSuchFunction()");
    At(5, ClickPlay);
    At(15, ClickQuit);
    RunToQuit();
    EXPECT_NE(LogLinesWith({"Lua error", "NoSuchFunction"}), "") << LogText();
}

TEST_F(DemoContentTest, CommandsStillWaitInsideAndRunAgain) {
    // The dialog is shown from the command and answered; a second Play shows it again.
    std::string firstModal, secondModal;
    At(5, ClickPlay);
    At(15, [&] { firstModal = Manager()->GetTopModal()->GetName().CStr(); });
    At(16, [] { Click(402, 434); });  // OK
    At(25, ClickPlay);
    At(35, [&] { secondModal = Manager()->GetTopModal()->GetName().CStr(); });
    At(36, [] { Click(622, 434); });  // Cancel
    At(45, ClickQuit);
    RunToQuit();
    EXPECT_EQ(firstModal, "scripts/confirm.lua");
    EXPECT_EQ(secondModal, "scripts/confirm.lua");
    EXPECT_EQ(LogLinesWith({"Lua error"}), "");
}

TEST_F(DemoContentTest, DialogThatFailsWhileBuildingIsTakenDown) {
    Change("scripts/confirm.lua", "    MenuButton( \"ok\"", "    function() NoSuchFunction() end,\n    MenuButton( \"ok\"");
    std::string topModal;
    At(5, ClickPlay);
    At(15, [&] { topModal = Manager()->GetTopModal()->GetName().CStr(); });
    At(16, ClickQuit);
    RunToQuit();
    EXPECT_EQ(topModal, "menu");
    EXPECT_NE(LogLinesWith({"Lua error", "confirm.lua:9:", "NoSuchFunction"}), "") << LogText();
}

TEST_F(DemoContentTest, UnknownWindowTypeIsLoggedAndLeftOut) {
    Change("scripts/menu.lua", "MakeDialog{\n",
           "function Frame( t ) t.typename = 'Frame'; return function() DoWindow( t ) end end\n"
           "MakeDialog{\n"
           "    Frame{ name = 'frame', x = 0, y = 400,\n"
           "           Text{ name = 'inside', x = 0, y = 0, w = 100, h = 20, label = '#inside' } },\n");
    bool insideBuilt = true;
    std::string topModal;
    At(5, [&] {
        TModalWindow* top = Manager()->GetTopModal();
        topModal = top->GetName().CStr();
        insideBuilt = top->FindChild("inside", -1) != nullptr;
    });
    At(6, ClickQuit);
    RunToQuit();
    EXPECT_EQ(topModal, "menu");
    EXPECT_FALSE(insideBuilt);
    EXPECT_NE(LogLinesWith({"Unknown window type \"Frame\" at scripts/menu.lua:"}), "") << LogText();
}

// A handler that never ends; the program is asked to close while it runs.
struct TRunawayCase {
    const char* name;
    std::function<void()> askToClose;
};

void PrintTo(const TRunawayCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoRunawayTest : public DemoContentTest, public ::testing::WithParamInterface<TRunawayCase> {};

TEST_P(DemoRunawayTest, RunawayHandlerEndsOnCloseRequest) {
    Change("scripts/mainloop.lua", "gPlayerName = GetLabel( \"playername\" )", "while true do end");
    // A quit script that asks first, and nobody answers: the program ends all the same.
    Change("scripts/quitverify.lua", "PostMessage(",
           "if DoModal( \"scripts/confirm.lua\" ) == \"ok\" then end\nPostMessage(");
    At(5, [] {
        ClickPlay();
        GetParam().askToClose();
    });
    RunToQuit();
    EXPECT_NE(LogLinesWith({"Lua error", "the program is closing"}), "") << LogText();
    EXPECT_NE(LogLinesWith({"A script was stopped by a close request: the program ends."}), "") << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DemoRunawayTest,
    ::testing::Values(TRunawayCase{"CloseButton",
                                   [] {
                                       SDL_Event event;
                                       SDL_zero(event);
                                       event.type = SDL_QUIT;
                                       ASSERT_EQ(SDL_PushEvent(&event), 1);
                                   }},
                      TRunawayCase{"Sigterm", [] { raise(SIGTERM); }},
                      TRunawayCase{"Sigint", [] { raise(SIGINT); }}),
    [](const ::testing::TestParamInfo<TRunawayCase>& info) { return std::string(info.param.name); });

// The demo run by the game shell's own callbacks: what the player types reaches the name field and never the
// log, neither as characters nor as keys.
TEST_F(DemoContentTest, TypedNameStaysOutOfTheLog) {
    // Letters that nothing else the program logs holds; each is typed as a key and as a character.
    const std::string name = "\u00de\u00e6\u00f0";
    Game().onInit = [] { return kvInit(""); };
    Game().onEvent = [](TPlatformEvent* event) { return GameEvent(event); };
    Game().onDraw = [] { GameDraw(); };
    std::string typed;
    Game().onFrame = [&](int frame) {
        GameUpdate(1.0f / 60);
        if (frame == 5) {
            for (size_t at = 0; at < name.size(); at += 2) {
                PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
                PushText(name.substr(at, 2).c_str());
                PushKey(SDLK_a, SDL_SCANCODE_A, false, 0);
            }
        }
        if (frame == 15) {
            auto* edit = WindowCast<TTextEdit>(Manager()->GetTopModal()->FindChild("playername", -1));
            if (edit) typed = edit->GetLabel().CStr();
            SDL_Event close;
            SDL_zero(close);
            close.type = SDL_QUIT;
            Push(close);
        }
        if (frame == kGiveUpFrame) TPlatform::Instance()->PostQuit(kGaveUp);
    };
    RunToQuit();
    EXPECT_EQ(typed, name);
    const std::string log = LogText();
    EXPECT_FALSE(log.empty());
    for (size_t at = 0; at < name.size(); at += 2) {
        EXPECT_EQ(log.find(name.substr(at, 2)), std::string::npos) << name.substr(at, 2) << "\n" << log;
    }
}

}  // namespace
}  // namespace qntest

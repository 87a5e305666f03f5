// SPDX-License-Identifier: MIT
// The demo's content, copied into a temporary program folder and broken as a content author might break
// it, run by the game shell's own callbacks: the start script, every event to the window manager, a close
// request running the quit script. The first run asks for a player's name; whatever fails in the scripts
// afterwards, the main menu keeps working: a click on "Quit", answered "Yes", ends the program.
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
#include "game/game_globals.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

// A run whose menu stopped answering is ended here, with an exit code no quit of the menu gives.
constexpr int kGiveUpFrame = 600;
constexpr int kGaveUp = 77;
// The frame by which the first player's dialog is answered and the main menu is up.
constexpr int kMenuUp = 12;

TWindowManager* Manager() {
    return TPlatform::Instance() ? TPlatform::Instance()->GetWindowManager() : nullptr;
}

std::string TopModalName() {
    TModalWindow* top = Manager() ? Manager()->GetTopModal() : nullptr;
    return top ? top->GetName().CStr() : "(none)";
}

class DemoContentTest : public EngineHarness {
protected:
    void SetUp() override {
        EngineHarness::SetUp();
        const char* source = std::getenv("QN_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::copy(fs::path(source) / "demo/quillmere/assets", m_root / "assets",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Game().openWindow = false;
        Game().onInit = [] {
            SetGameIdentity();
            return kvInit("");
        };
        Game().onEvent = [](TPlatformEvent* event) { return GameEvent(event); };
        Game().onDraw = [] { GameDraw(); };
        Game().onFrame = [this](int frame) {
            GameUpdate(1.0f / 60);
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
    // Each character typed as a key and as text.
    static void Type(const std::string& utf8, size_t bytesPerCharacter = 1) {
        for (size_t at = 0; at < utf8.size(); at += bytesPerCharacter) {
            PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
            PushText(utf8.substr(at, bytesPerCharacter).c_str());
            PushKey(SDLK_a, SDL_SCANCODE_A, false, 0);
        }
    }
    static void ClickOptions() { Click(512, 414); }
    static void ClickBack() { Click(512, 624); }
    static void ClickQuit() { Click(512, 654); }
    // "Yes" to the question "Quit" or a close request brings (scripts/confirm.lua).
    static void ClickYes() { Click(392, 478); }
    // "Quit" at the frame, and "Yes" a little later, again while the question may still be on its way (a
    // click there on the menu itself hits nothing).
    void QuitAt(int frame) {
        At(frame, ClickQuit);
        for (int later : {8, 30, 90}) At(frame + later, ClickYes);
    }
    // The first player's dialog answered with the name: the main menu is up by kMenuUp.
    void NameFirstPlayer(const std::string& name) {
        At(3, [name] { Type(name); });
        At(6, [] { Click(512, 444); });
    }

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

TEST_F(DemoContentTest, UnchangedContentAsksForAPlayerAndItsMenuQuits) {
    std::string dialog, menu, players;
    At(2, [&] { dialog = TopModalName(); });
    NameFirstPlayer("Ada");
    At(kMenuUp, [&] {
        menu = TopModalName();
        CGameGlobals* globals = CGameGlobals::Get();
        players = std::to_string(globals->GetNumUsers()) + " " + globals->GetCurrentUserName().CStr();
        ClickQuit();
    });
    for (int later : {8, 30, 90}) At(kMenuUp + later, ClickYes);
    RunToQuit();
    EXPECT_EQ(dialog, "scripts/newplayer.lua");
    EXPECT_EQ(menu, "scripts/mainmenu.lua");
    EXPECT_EQ(players, "1 Ada");
    EXPECT_EQ(LogLinesWith({"Lua error"}), "");
}

TEST_F(DemoContentTest, ErrorInAButtonCommandLeavesTheMenuWorking) {
    Change("scripts/mainmenu.lua", "DoModal( \"scripts/options.lua\" )", "NoSuchFunction()");
    NameFirstPlayer("Ada");
    At(kMenuUp, ClickOptions);
    QuitAt(kMenuUp + 10);
    RunToQuit();
    EXPECT_NE(LogLinesWith({"Lua error", "NoSuchFunction"}), "") << LogText();
}

TEST_F(DemoContentTest, CommandsStillWaitInsideAndRunAgain) {
    // The options are shown from the command and left; a second press shows them again.
    std::string firstModal, secondModal, menuAgain;
    NameFirstPlayer("Ada");
    At(kMenuUp, ClickOptions);
    At(kMenuUp + 10, [&] { firstModal = TopModalName(); });
    At(kMenuUp + 11, ClickBack);
    At(kMenuUp + 20, ClickOptions);
    At(kMenuUp + 30, [&] { secondModal = TopModalName(); });
    At(kMenuUp + 31, ClickBack);
    At(kMenuUp + 40, [&] { menuAgain = TopModalName(); });
    QuitAt(kMenuUp + 41);
    RunToQuit();
    EXPECT_EQ(firstModal, "scripts/options.lua");
    EXPECT_EQ(secondModal, "scripts/options.lua");
    EXPECT_EQ(menuAgain, "scripts/mainmenu.lua");
    EXPECT_EQ(LogLinesWith({"Lua error"}), "");
}

TEST_F(DemoContentTest, DialogThatFailsWhileBuildingIsTakenDown) {
    Change("scripts/options.lua", "        MenuButton( \"back\"",
           "        function() NoSuchFunction() end,\n        MenuButton( \"back\"");
    std::string topModal;
    NameFirstPlayer("Ada");
    At(kMenuUp, ClickOptions);
    At(kMenuUp + 10, [&] { topModal = TopModalName(); });
    QuitAt(kMenuUp + 11);
    RunToQuit();
    EXPECT_EQ(topModal, "scripts/mainmenu.lua");
    EXPECT_NE(LogLinesWith({"Lua error", "options.lua:30:", "NoSuchFunction"}), "") << LogText();
}

TEST_F(DemoContentTest, UnknownWindowTypeIsLoggedAndLeftOut) {
    Change("scripts/mainmenu.lua", "MakeDialog{\n",
           "function Frame( t ) t.typename = 'Frame'; return function() DoWindow( t ) end end\n"
           "MakeDialog{\n"
           "    Frame{ name = 'frame', x = 0, y = 700,\n"
           "           Text{ name = 'inside', x = 0, y = 0, w = 100, h = 20, label = '#inside' } },\n");
    bool insideBuilt = true;
    std::string topModal;
    NameFirstPlayer("Ada");
    At(kMenuUp, [&] {
        topModal = TopModalName();
        insideBuilt = Manager()->GetTopModal()->FindChild("inside", -1) != nullptr;
    });
    QuitAt(kMenuUp + 1);
    RunToQuit();
    EXPECT_EQ(topModal, "scripts/mainmenu.lua");
    EXPECT_FALSE(insideBuilt);
    EXPECT_NE(LogLinesWith({"Unknown window type \"Frame\" at scripts/mainmenu.lua:"}), "") << LogText();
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
    Change("scripts/mainmenu.lua", "DoModal( \"scripts/options.lua\" )", "while true do end");
    // The quit script asks first, and nobody answers: the program ends all the same.
    NameFirstPlayer("Ada");
    At(kMenuUp, [] {
        ClickOptions();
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
                                       event.type = SDL_WINDOWEVENT;
                                       event.window.event = SDL_WINDOWEVENT_CLOSE;
                                       ASSERT_EQ(SDL_PushEvent(&event), 1);
                                   }},
                      TRunawayCase{"Sigterm", [] { raise(SIGTERM); }},
                      TRunawayCase{"Sigint", [] { raise(SIGINT); }}),
    [](const ::testing::TestParamInfo<TRunawayCase>& info) { return std::string(info.param.name); });

// What the player types reaches the name field and never the log, neither as characters nor as keys.
TEST_F(DemoContentTest, TypedNameStaysOutOfTheLog) {
    // Letters that nothing else the program logs holds.
    const std::string name = "\u00de\u00e6\u00f0";
    std::string typed;
    At(5, [&] { Type(name, 2); });
    At(15, [&] {
        auto* edit = WindowCast<TTextEdit>(Manager()->GetTopModal()->FindChild("nameedit", -1));
        if (edit) typed = edit->GetLabel().CStr();
        SDL_Event close;
        SDL_zero(close);
        close.type = SDL_QUIT;
        Push(close);
    });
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

// SPDX-License-Identifier: MIT
// The menu windows on the running game (offscreen video, dummy audio, driven clock): the main menu offers
// "newGame" or "continue" for the current player and fades into a level; the options dialog applies and
// stores the volumes; the player choice hands its script the player names as Lua values.
#include <string>
#include <vector>

#include "engine/base/format.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/message.h"
#include "engine/ui/widgets/button.h"
#include "engine/ui/widgets/slider.h"
#include "engine/ui/widgets/text.h"
#include "game/credits_window.h"
#include "game/hiscore_window.h"
#include "game/submit_window.h"
#include "game/menu_windows.h"
#include "game/vp/audio_manager.h"
#include "game/vp/prefs.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

// Pushes a new modal and runs the description in it, as the menu scripts do; the modal.
TModalWindow* PushDialog(const std::string& description) {
    auto* modal = new TModalWindow();
    Manager()->PushModal(modal);
    EXPECT_TRUE(Manager()->RunWindowString(modal, ("MakeDialog{ " + description + " }").c_str()));
    return modal;
}

vpIPrefsDB& Prefs() {
    return CGameGlobals::Get()->GetPrefs();
}

class MenuWindowsTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        Write("assets/strings.xml", Sheet({{"welcome", "Welcome, %1%!"}}));
        Write("assets/find/test/one.lua", LevelScript("levelName='one', nextLevelScript='scripts/outro.lua'"));
    }
};

// ---- Main menu ----

const char* const kMenu =
    "MainMenu{ name='mainmenu', x=0, y=0, w=1024, h=768,"
    "  Text{ name='welcome', x=10, y=10, w=400, h=30, label='' },"
    "  Window{ name='newGame', x=10, y=50, w=100, h=30 },"
    "  Window{ name='continue', x=10, y=90, w=100, h=30 },"
    "  Window{ name='changeplayer', x=10, y=130, w=100, h=30 } }";

// What the menu shows: the visible ones of its four parts, and the welcome line.
std::string MenuState() {
    std::string shown;
    TWindow* menu = Manager()->GetTopModal()->FindChild("mainmenu", -1);
    for (const char* name : {"welcome", "newGame", "continue", "changeplayer"}) {
        if (menu->FindChild(name, -1)->HasFlags(TWindow::kVisible)) shown += std::string(shown.empty() ? "" : " ") + name;
    }
    return shown + " | " + Str(WindowCast<TText>(menu->FindChild("welcome", -1))->GetLabel());
}

TEST_F(MenuWindowsTest, TheMainMenuOffersNewGameOrContinueAndFadesIntoTheFirstLevel) {
    static std::vector<std::string> states;
    static bool musicPlays = false;
    static float volume = 0.0f;
    static std::string levelName;
    auto init = [] {
        CGameGlobals* globals = CGameGlobals::Get();
        globals->DeleteUser(0);
        GetSoundManager()->SetVolume(0.25f);
        PushDialog(kMenu);
        // The music starts and the volume is back to full for a player whose sound is on.
        musicPlays = vpCAudioManagerKV::Instance()->GetPlayingCount() == 1;
        volume = GetSoundManager()->GetVolume(-1);
        states.push_back(MenuState());
        globals->CreateNewUser("Ada");
        RunLua("SetWelcomeName()");
        states.push_back(MenuState());
        globals->SetCompletedLevelName("find/test/two.lua");
        RunLua("SetWelcomeName()");
        states.push_back(MenuState());
        // A menu built for a player shows everything its description shows; its functions replace the
        // first menu's, and it starts the level.
        PushDialog(kMenu);
        states.push_back(MenuState());
        RunLua("StartGame('find/test/one.lua')");
    };
    auto frames = [](int) {
        if (auto* level = WindowCast<CGameWindow>(Find("level"))) {
            levelName = Str(level->GetLevelName());
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_TRUE(musicPlays);
    EXPECT_EQ(volume, 1.0f);
    const std::vector<std::string> expected = {
        "newGame | ",  // no player: only a new game
        // A player who has not played yet, then one with a continue point; the welcome line gets its
        // text, and the parts hidden for no player stay as they were.
        "newGame | Welcome, Ada!",
        "continue | Welcome, Ada!",
        "welcome continue changeplayer | Welcome, Ada!",
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(levelName, "one");
}

TEST_F(MenuWindowsTest, AMutedPlayersMenuLeavesTheVolumeAndItsFunctionsGoWithIt) {
    static float volume = 0.0f;
    static std::string bound, unbound, animations;
    Write("assets/anims/none.xml", "");
    auto init = [] {
        Prefs().SetInt("soundoff", 1, -2, true);
        GetSoundManager()->SetVolume(0.25f);
        // Animation keys 0, 1 and 3: the list ends at the missing 2.
        TModalWindow* modal = PushDialog(
            "MainMenu{ name='mainmenu', x=0, y=0, w=1024, h=768, AnimTex0='anims/a.xml', AnimX0=5, AnimY0=7,"
            "  AnimTex1='anims/b.xml', AnimTex3='anims/d.xml' }");
        volume = GetSoundManager()->GetVolume(-1);
        auto* menu = WindowCast<TMainMenu>(Find("mainmenu"));
        animations = std::to_string(menu->GetAnimationSprite()->GetChildren().GetCount());
        bound = GlobalType("StartGame") + " " + GlobalType("SetWelcomeName");
        Manager()->SafeDestroyWindow(modal);
        Manager()->DeletePendingWindows();
        unbound = GlobalType("StartGame") + " " + GlobalType("SetWelcomeName");
    };
    EXPECT_EQ(RunGame(init), 0);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(animations, "2");
    EXPECT_EQ(bound, "function function");
    EXPECT_EQ(unbound, "nil nil");
}

// ---- Options ----

const char* const kOptions =
    "OptionsWindow{ name='options', x=0, y=0, w=600, h=400,"
    "  Button{ name='fullscreen', x=10, y=10, w=40, h=40, type=kToggle },"
    "  Button{ name='mutebox', x=10, y=60, w=40, h=40, type=kToggle },"
    "  Slider{ name='sfxlevelslider', x=10, y=110, w=200, h=20 },"
    "  Slider{ name='musiclevelslider', x=10, y=140, w=200, h=20 } }";

TEST_F(MenuWindowsTest, OptionsApplyTheStoredVolumesMoveOnlyTheirGroupAndStoreThousandths) {
    struct TCase {
        int soundoff;
        bool muteShown;
    };
    static std::vector<std::string> seen;
    auto init = [] {
        TSoundManager* sound = GetSoundManager();
        // A player without stored levels: both open at 0.75 and both groups play at 0.75.
        sound->SetVolume(1.0f);
        TModalWindow* modal = PushDialog(kOptions);
        auto* sfx = WindowCast<TSlider>(Find("sfxlevelslider"));
        auto* music = WindowCast<TSlider>(Find("musiclevelslider"));
        seen.push_back(std::to_string(sfx->GetValue()) + " " + std::to_string(music->GetValue()) + " " +
                       std::to_string(sound->GetVolume(0)) + " " + std::to_string(sound->GetVolume(1)));
        // The effects slider moves group 0 only, and its message goes on; the music slider stops its own.
        sfx->SetValue(0.9996f, true);
        TMessage sfxMoved(kSliderValChanged, "sfxlevelslider");
        const bool sfxTaken = Find("options")->OnMessage(&sfxMoved);
        seen.push_back(std::to_string(sound->GetVolume(0)) + " " + std::to_string(sound->GetVolume(1)) +
                       (sfxTaken ? " taken" : " passed"));
        music->SetValue(1.0f, true);
        TMessage musicMoved(kSliderValChanged, "musiclevelslider");
        const bool musicTaken = Find("options")->OnMessage(&musicMoved);
        seen.push_back(std::to_string(sound->GetVolume(0)) + " " + std::to_string(sound->GetVolume(1)) +
                       (musicTaken ? " taken" : " passed"));
        RunLua("SaveVolumes()");
        seen.push_back(std::to_string(Prefs().GetInt("soundlevel", 0, -2)) + " " +
                       std::to_string(Prefs().GetInt("musiclevel", 0, -2)));
        Manager()->SafeDestroyWindow(modal);
        Manager()->DeletePendingWindows();
        // The binding outlives the window and then does nothing.
        RunLua("SaveVolumes()");

        // The mute toggle shows only a stored 1 as on.
        for (const TCase& c : {TCase{0, false}, TCase{1, true}, TCase{2, false}}) {
            Prefs().SetInt("soundoff", c.soundoff, -2, true);
            TModalWindow* again = PushDialog(kOptions);
            const bool on = WindowCast<TButton>(Find("mutebox"))->IsToggledOn();
            seen.push_back("soundoff " + std::to_string(c.soundoff) + (on == c.muteShown ? " ok" : " wrong"));
            Manager()->SafeDestroyWindow(again);
            Manager()->DeletePendingWindows();
        }
        // The next options window opens at the stored levels.
        PushDialog(kOptions);
        seen.push_back(std::to_string(sound->GetVolume(0)) + " " + std::to_string(sound->GetVolume(1)));
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::vector<std::string> expected = {
        "0.750000 0.750000 0.750000 0.750000",
        "0.999600 0.750000 passed",
        "0.999600 1.000000 taken",
        "999 1000",
        "soundoff 0 ok",
        "soundoff 1 ok",
        "soundoff 2 ok",
        "0.999000 1.000000",
    };
    EXPECT_EQ(seen, expected);
}

// ---- Player choice ----

TEST_F(MenuWindowsTest, ThePlayerChoiceHandsOverTenNamesUnchangedAndAnswersTheToggledButton) {
    static std::vector<std::string> seen;
    static std::vector<std::string> names;
    static const std::string kOdd = "O'Hara \"Q\" \\ ]] \n end";
    auto init = [] {
        CGameGlobals* globals = CGameGlobals::Get();
        globals->CreateNewUser(kOdd.c_str());
        for (int i = 2; i < 12; ++i) globals->CreateNewUser(FormatString("P%d", i));
        globals->SetCurrentUser(1);
        RunLua("function UpdatePlayerChoices(cur, n, list)\n"
               "  gChoice = cur .. ' ' .. n .. ' ' .. #list\n"
               "  gNames = list\n"
               "end\n");
        std::string buttons;
        for (int i = 0; i < 10; ++i) {
            buttons += "Button{ name='button" + std::to_string(i) + "', x=0, y=" + std::to_string(30 * i) +
                       ", w=100, h=30, type=kRadio },";
        }
        TModalWindow* modal = PushDialog("ChoosePlayerWindow{ name='choose', x=0, y=0, w=400, h=400, " +
                                         buttons + " }");
        seen.push_back(GlobalString("gChoice"));
        for (int i = 1; i <= 10; ++i) {
            RunLua("gName = gNames[" + std::to_string(i) + "]");
            names.push_back(GlobalString("gName"));
        }
        RunLua("gSel = GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()");
        seen.push_back(GlobalString("gSel"));
        WindowCast<TButton>(Find("button3"))->SetToggleState(true);
        RunLua("gSel = GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()");
        seen.push_back(GlobalString("gSel"));
        Manager()->SafeDestroyWindow(modal);
        Manager()->DeletePendingWindows();
        RunLua("gSel = type(GetCurrentSelectedUser) .. ' ' .. GetCurrentSelectedUser() .. ' [' .. "
               "GetSelectedPlayerName() .. ']'");
        seen.push_back(GlobalString("gSel"));
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::vector<std::string> expected = {
        "1 12 10",
        "0 Ada",
        "3 P3",
        "function 0 []",
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "Ada");
    EXPECT_EQ(names[1], kOdd);
    EXPECT_EQ(names[9], "P9");
}

// ---- The demo's dialogs ----

// The demo's content as it is.
class DemoDialogsTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
    }
};

TEST_F(DemoDialogsTest, TheCreditsOptionsAndPlayerChoiceBuildTheirWindows) {
    static std::vector<std::string> seen;
    auto init = [] {
        CGameGlobals::Get()->CreateNewUser("Bo");
        for (const char* script : {"scripts/mainmenu.lua", "scripts/hiscores.lua", "scripts/submit.lua",
                                   "scripts/credits.lua", "scripts/options.lua", "scripts/chooseplayer.lua"}) {
            auto* modal = new TModalWindow();
            Manager()->PushModal(modal);
            EXPECT_TRUE(Manager()->RunWindowFile(modal, script)) << script;
        }
        TWindow* menu = Find("mainmenu");
        seen.push_back(std::string(WindowCast<TMainMenu>(menu) ? "menu" : "no menu") + ": " +
                       Str(WindowCast<TText>(menu->FindChild("welcome", -1))->GetLabel()) +
                       (menu->FindChild("newGame", -1)->HasFlags(TWindow::kVisible) ? " newGame" : "") +
                       (menu->FindChild("continue", -1)->HasFlags(TWindow::kVisible) ? " continue" : ""));
        auto* hiscore = WindowCast<THiscore>(Find("hiscore"));
        seen.push_back(hiscore ? "hiscore state " + std::to_string(hiscore->GetState()) + " " +
                                     Str(WindowCast<TText>(hiscore->FindChild("gamemode", -1))->GetLabel())
                               : "no hiscore");
        seen.push_back(WindowCast<TServerSubmit>(Find("submitter")) ? "submit" : "no submit");
        auto* credits = WindowCast<TCredits>(Find("credits"));
        seen.push_back(credits && credits->GetText(2).find("Quillmere</font>") != std::string::npos
                           ? "credits with heading" : "no credits");
        seen.push_back(WindowCast<TOptions>(Find("options")) && WindowCast<TSlider>(Find("musiclevelslider"))
                           ? "options with sliders" : "no options");
        auto* rollover = WindowCast<TRolloverWindow>(Find("fullscreentip"));
        if (rollover) rollover->OnMouseMove(TPoint(5, 5));
        seen.push_back("tip " + Str(WindowCast<TText>(Find("tip"))->GetLabel()));
        TWindow* choose = Manager()->GetTopModal();
        std::string players;
        for (const char* button : {"button0", "button1", "button2"}) {
            TWindow* b = choose->FindChild(button, -1);
            players += std::string(button) + (b->HasFlags(TWindow::kVisible) ? " shown " : " hidden ");
        }
        seen.push_back(players);
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::vector<std::string> expected = {
        "menu: Welcome, Bo! newGame",
        "hiscore state 0 Easy voyage",
        "submit",
        "credits with heading",
        "options with sliders",
        "tip Play on the whole screen",
        "button0 shown button1 shown button2 hidden ",
    };
    EXPECT_EQ(seen, expected);
}

// Player data that a run could not read is told on the main menu, with where each damaged file was kept.
TEST_F(DemoDialogsTest, TheMainMenuTellsOfDamagedPlayerDataAndWhereItWasKept) {
    fs::create_directories(UserFolder());
    // Written by absolute name: the program folder is not where the data folders are.
    Write((UserFolder() / "hiscore.dat").string(), std::string(40, 'h'));
    Write((UserFolder() / "prefsdb.dat").string(), std::string(4096, 'p'));
    static std::string notice;
    static std::string welcome;
    auto init = [] {
        auto* modal = new TModalWindow();
        Manager()->PushModal(modal);
        EXPECT_TRUE(Manager()->RunWindowFile(modal, "scripts/mainmenu.lua"));
        notice = LaidOut(Find("notice"));
        welcome = LaidOut(Find("welcome"));
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::string folder = UserFolder().string();
    std::string expected =
        "The players and their progress could not be read: the player file " + folder +
        "/prefsdb.dat is damaged. It is kept as " + folder +
        "/prefsdb.dat.bad, and the game starts without players.The high scores could not be "
        "read: the score file " +
        folder + "/hiscore.dat is damaged. It is kept as " + folder +
        "/hiscore.dat.bad, and the high scores start empty.";
    // Where the lines break is the layout's business.
    std::erase(notice, ' ');
    std::erase(expected, ' ');
    EXPECT_EQ(notice, expected);
    EXPECT_EQ(Read(UserFolder() / "hiscore.dat.bad"), std::string(40, 'h'));
    EXPECT_EQ(Read(UserFolder() / "prefsdb.dat.bad"), std::string(4096, 'p'));
    // The run goes on with a fresh player list: the test's own player is welcomed.
    EXPECT_EQ(welcome, "Welcome, Ada!");
}

// A player's name is shown as it was typed wherever the demo shows it: a backslash and markup of the name's
// own are text.
TEST_F(DemoDialogsTest, NamesAreShownAsText) {
    static const std::string name = "A\\x<b>y</b>";
    static std::vector<std::string> seen;
    auto init = [] {
        CGameGlobals* globals = CGameGlobals::Get();
        globals->CreateNewUser(name.c_str());
        globals->LogHighScore(70);
        globals->GetPrefs().SetString("_anonusername", name.c_str(), -2, true);
        for (const char* script : {"scripts/mainmenu.lua", "scripts/chooseplayer.lua", "scripts/hiscores.lua",
                                   "scripts/submit.lua"}) {
            auto* modal = new TModalWindow();
            Manager()->PushModal(modal);
            EXPECT_TRUE(Manager()->RunWindowFile(modal, script)) << script;
        }
        seen.push_back(LaidOut(Find("welcome")));
        // The harness's own player is the first; this one the second.
        seen.push_back(LaidOut(Find("button1")->FindChild("label", -1)));
        seen.push_back(LaidOut(Find("name1")));
        seen.push_back(LaidOut(Find("nameedit")));
    };
    EXPECT_EQ(RunGame(init), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Welcome, " + name + "!", name, name, name}));
}

// ---- Rollover window ----

TEST_F(MenuWindowsTest, RolloverAreasSwitchAndLabelTheirTargetWhileThePointerIsOverThem) {
    static std::vector<std::string> seen;
    auto init = [] {
        PushDialog(
            "Window{ name='row', x=0, y=0, w=600, h=100,"
            "  RolloverWindow{ name='a', x=0, y=0, w=100, h=50, activate='tip', text='About A' },"
            "  RolloverWindow{ name='b', x=200, y=0, w=100, h=50, activate='tip', text='About B' },"
            "  RolloverWindow{ name='quiet', x=400, y=0, w=100, h=50, activate='tip' } },"
            "Text{ name='tip', x=0, y=300, w=300, h=30, label='', flags=0 }");
        TWindow* tip = Find("tip");
        tip->SetFlags(tip->GetFlags() & ~TWindow::kEnabled);
        auto note = [tip](const std::string& what, bool handled) {
            seen.push_back(what + ": " + (tip->HasFlags(TWindow::kEnabled) ? "on" : "off") + " [" +
                           Str(WindowCast<TText>(tip)->GetLabel()) + "]" + (handled ? " handled" : ""));
        };
        auto* a = WindowCast<TRolloverWindow>(Find("a"));
        auto* b = WindowCast<TRolloverWindow>(Find("b"));
        auto* quiet = WindowCast<TRolloverWindow>(Find("quiet"));
        note("enter a", a->OnMouseMove(TPoint(10, 10)));
        note("move in a", a->OnMouseMove(TPoint(99, 49)));
        note("right edge of a", a->OnMouseMove(TPoint(100, 10)));
        note("enter b", b->OnMouseMove(TPoint(5, 5)));
        note("bottom edge of b", b->OnMouseMove(TPoint(5, 50)));
        note("enter quiet", quiet->OnMouseMove(TPoint(5, 5)));
        note("leave quiet", quiet->OnMouseLeave());
        // The dialog goes while the pointer is over a: a switches its target off as the dialog's windows
        // are deleted one by one (the sanitizers watch that it touches only live windows).
        a->OnMouseMove(TPoint(10, 10));
        note("inside a again", false);
        Manager()->PopModal();
        Manager()->DeletePendingWindows();
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::vector<std::string> expected = {
        "enter a: on [About A]",
        "move in a: on [About A]",
        "right edge of a: off [About A]",
        "enter b: on [About B]",
        "bottom edge of b: off [About B]",
        "enter quiet: on [About B]",
        "leave quiet: off [About B]",
        "inside a again: on [About A]",
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qntest

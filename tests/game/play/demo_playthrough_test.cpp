// SPDX-License-Identifier: MIT
// The demo played from its first start as a person plays it, by mouse and keyboard events alone. The game
// runs in the test process through its own callbacks (start script, events, frames, shutdown) on a copy of
// the demo's content with its local score server beside it, on a driven clock and a fixed random seed.
// The first run asks for a player's name, which is typed; a second player is added in the player choice and
// deleted again after the question. "New game" leads into the gangway, whose menu button pauses it under
// the pause dialog until "Continue"; every level shows its title and the speaker's portrait while its
// opening conversation begins, and is played by its player (level_players.h) to its reward screen, whose
// screenshot is kept, and on through the fade into the next level its script names, until the chain ends at
// the closing screen. Its button leads back to the main menu, which offers a new game again: the continue
// point is empty, and the key items found on the way are the player's in the preferences. Every level left
// its score in the high scores, the best of which is sent to the score server, which takes it into its list;
// "Quit" asks first. A game left midway is offered as "continue" by a second run of the program, and
// "continue" leads into the level it was left in; the close button asks first too.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app/platform_data.h"
#include "engine/base/format.h"
#include "engine/sound/sound.h"
#include "engine/services/hiscores.h"
#include "engine/sound/sound_instance.h"
#include "engine/ui/widgets/text.h"
#include "game/hiscore_window.h"
#include "game/play/play_window_types.h"
#include "game/vp/audio_manager.h"
#include "tests/game/play/level_players.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

constexpr uint32_t kSeed = 41;

// The demo's levels from "New game" on, in the order their scripts chain them, with what each plays over and
// over (its music, and its ambient sound where it has one), the title on its plaque, the speaker of its first
// line and the lines its conversations say (the hidden-object levels talk before and after, the minigames
// say one line before). A new level gets its row here and its player in level_players.cpp; the first test
// below holds the rows to the chain the level scripts make.
struct TLevel {
    std::string script;
    std::set<std::string> loops;
    std::string title, speaker;
    size_t lines;
};
const std::string kVoyage = "audio/music/voyage.ogg", kPuzzle = "audio/music/puzzle.ogg";
const std::vector<TLevel> kLevels = {
    {"find/gangway/gangway.lua", {kVoyage, "audio/sfx/waves.ogg"}, "The Gangway", "character1", 6},
    {"find/pairs/pairs.lua", {kVoyage}, "Pairs", "character3", 1},
    {"find/memory/memory.lua", {kVoyage}, "Key and Lock", "character8", 1},
    {"find/jigsaw/jigsaw.lua", {kVoyage}, "The Torn Chart", "character4", 1},
    {"find/match/match.lua", {kPuzzle}, "Four in a Line", "character2", 1},
    {"find/flip/flip.lua", {kPuzzle, "audio/sfx/waves.ogg"}, "The Harbour Picture", "character5", 1},
    {"find/rotate/rotate.lua", {kPuzzle}, "The Compass Rose", "character6", 1},
    {"find/hold/hold.lua", {kVoyage, "find/hold/creak.ogg"}, "The Hold", "character1", 5},
    {"find/spot/spot.lua", {kPuzzle, "audio/sfx/birds.ogg"}, "Spot the Difference", "character3", 1},
    {"find/cabin/cabin.lua", {kVoyage, "find/cabin/clock.ogg"}, "The Captain's Cabin", "character1", 5},
};

// The levels' scripts and the closing screen their chain ends at.
std::vector<std::string> LevelChain() {
    std::vector<std::string> chain;
    for (const TLevel& level : kLevels) chain.push_back(level.script);
    chain.push_back("scripts/outro.lua");
    return chain;
}
const std::vector<std::string> kChain = LevelChain();

TEST(DemoChain, TheLevelScriptsChainTheLevelsListedHere) {
    EXPECT_EQ(DemoChain(), kChain);
}

// The first-player dialog's name field and OK (scripts/newplayer.lua); the main menu's first button ("New
// game" or "Continue"), "Change player", "High scores" and "Quit" (scripts/mainmenu.lua); the closing
// screen's way back (scripts/outro.lua).
constexpr TSpot kNameField{512, 348}, kNameOk{512, 444}, kNewGameOrContinue{512, 254}, kChangePlayer{512, 334},
    kHighScores{512, 494}, kQuit{512, 654}, kToMainMenu{512, 584};
// The player choice's "New player", "Delete" and "Back" (scripts/chooseplayer.lua); a question's "Yes" and
// "No" (scripts/confirm.lua).
constexpr TSpot kNewPlayer{182, 684}, kDeletePlayer{402, 684}, kChoiceBack{842, 684}, kYes{392, 478}, kNo{632, 478};
// A level's menu button (scripts/levelparts.lua) and the pause dialog's "Continue" (scripts/pause.lua).
constexpr TSpot kLevelMenu{904, 724}, kContinue{512, 368};
// The high scores' "Send" and "Back" (scripts/hiscores.lua); the sending dialog's "Send" (scripts/submit.lua).
constexpr TSpot kSend{802, 584}, kScoresBack{832, 684}, kSubmitSend{392, 518};

std::string TopModalName() {
    TModalWindow* top = Manager()->GetTopModal();
    return top ? Str(top->GetName()) : "(none)";
}

bool Shown(const char* name) {
    TWindow* window = Find(name);
    return window && window->HasFlags(TWindow::kVisible);
}

// How much of the picture (under the demo's assets) shows where the window is, on the captured frame.
double WindowShows(const char* window, const std::string& picture) {
    TWindow* found = Find(window);
    if (!found) return 0.0;
    const TRect rect = found->GetGlobalRect();
    return PictureShownAt(picture, rect.left, rect.top);
}

std::string Label(const char* window) {
    auto* text = WindowCast<TText>(Find(window));
    return text ? Str(text->GetLabel()) : "(no " + std::string(window) + ")";
}

bool QuestionUp() {
    return Find("confirmPanel") != nullptr;
}

bool MainMenuUp() {
    return TopModalName() == "scripts/mainmenu.lua" && !Find("fadeLogic");
}

// One stage of a run: it is stepped at every frame until it answers that it is over.
using TStage = std::function<bool(int frame)>;

// Waits until `ready` answers true, then acts once.
TStage When(std::function<bool()> ready, std::function<void()> act) {
    return [ready, act](int) {
        if (!ready()) return false;
        act();
        return true;
    };
}

// Waits for a level to be under way, reading its opening conversation, then acts once.
TStage WhenUnderWay(std::function<void()> act) {
    return [act](int frame) {
        if (ReadConversation(frame) || !LevelUnderWay()) return false;
        act();
        return true;
    };
}

// Writes a screenshot of the next frame.
TStage Screenshot(const std::string& shot) {
    auto step = std::make_shared<int>(0);
    return [step, shot](int) {
        if ((*step)++ == 0) CaptureNextFrame();
        if (*step < 3) return false;
        EXPECT_TRUE(SaveCapturedFrame(shot)) << shot;
        return true;
    };
}

// What a level showed while its opening conversation's first line was on screen: the title's text, how
// much of the title's plaque showed and how many pixels of the title's colour lay on it, the portrait, and
// how much of the portrait's picture showed where the conversation puts it.
struct TOpening {
    std::string title;
    double plaque = 0.0;
    int titlePixels = 0;
    std::string portrait;
    double portraitShown = 0.0;
};

// The levels played one after the other from `script` on, each to its reward screen (its screenshot
// "demo_<n>_<folder>", and "demo_<n>_<folder>_begin" while its opening conversation begins) and through
// the fade into the next script, until a fade goes to `until`. While a level is under way, the sounds it
// loops are noted by name (without their options).
struct TChain {
    std::string script;
    std::vector<std::string> played;
    std::map<std::string, std::set<std::string>> loops;
    std::map<std::string, TOpening> openings;
    std::map<std::string, size_t> linesRead;
    // Moves made in a level before its player's own.
    std::map<std::string, std::vector<TMove>> before;
    std::unique_ptr<TLevelRun> run;
};

// Pixels of the captured frame inside the rectangle within `tolerance` of the colour (0xRRGGBB) on each
// channel.
int PixelsOfColour(const TestImage& frame, const TRect& rect, uint32_t colour, int tolerance) {
    int count = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, frame.height); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, frame.width); ++x) {
            bool close = true;
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>((frame.At(x, y) >> shift) & 0xFF);
                const int b = static_cast<int>((colour >> shift) & 0xFF);
                if (std::abs(a - b) > tolerance) close = false;
            }
            if (close) ++count;
        }
    }
    return count;
}

// Captures the frame of the opening conversation's first line, saves it as the shot and notes what it
// showed.
std::function<bool(int)> WatchOpening(TOpening& opening, const std::string& shot) {
    auto step = std::make_shared<int>(0);
    return [step, &opening, shot](int) {
        if ((*step)++ == 0) CaptureNextFrame();
        if (*step < 3) return false;
        EXPECT_TRUE(SaveCapturedFrame(shot)) << shot;
        const TestImage frame = CapturedFrame();
        if (TWindow* title = Find("title"); title && title->HasFlags(TWindow::kVisible)) {
            const TRect rect = title->GetGlobalRect();
            opening.title = Str(static_cast<TText*>(Find("titletext"))->GetLabel());
            opening.plaque = PictureShownAt("images/titlebanner.png", rect.left, rect.top);
            opening.titlePixels = PixelsOfColour(frame, rect, 0xF0DCA0, 24);
        }
        opening.portrait = ConversationPortrait();
        if (TWindow* portrait = Find("convMugShotImg"); portrait && !opening.portrait.empty()) {
            const TRect rect = portrait->GetGlobalRect();
            opening.portraitShown = PictureShownAt(opening.portrait + ".png", rect.left, rect.top);
        }
        return true;
    };
}

void NoteLoops(std::set<std::string>& loops) {
    for (const TSoundInstancePtr& instance : vpCAudioManagerKV::Instance()->GetPlayingInstances()) {
        if (!instance->IsLooping() || !instance->GetSound()) continue;
        const std::string name = Str(instance->GetSound()->GetName());
        loops.insert(name.substr(0, name.find('?')));
    }
}

TStage PlayLevels(std::shared_ptr<TChain> chain, std::string until) {
    return [chain, until](int frame) {
        if (!chain->run) {
            std::vector<TMove> moves = chain->before[chain->script];
            for (TMove& move : LevelPlayer(chain->script)) moves.push_back(std::move(move));
            chain->played.push_back(chain->script);
            if (moves.size() == chain->before[chain->script].size()) {
                ADD_FAILURE() << "no player for " << chain->script;
                TPlatform::Instance()->PostQuit(1);
                return false;
            }
            const std::string folder = chain->script.substr(5, chain->script.find('/', 5) - 5);
            const std::string number = std::to_string(100 + chain->played.size()).substr(1);
            const std::string shot = "demo_" + number + "_" + folder;
            chain->run = std::make_unique<TLevelRun>(std::move(moves), shot, true);
            chain->run->WatchOpening(WatchOpening(chain->openings[chain->script], shot + "_begin"));
        }
        if (LevelUnderWay()) NoteLoops(chain->loops[chain->script]);
        if (!chain->run->Frame(frame)) return false;
        EXPECT_TRUE(chain->run->AllMovesMade()) << chain->script;
        EXPECT_TRUE(chain->run->Saved()) << chain->script;
        // The reward screen's words read on the level's scene.
        EXPECT_GE(chain->run->RewardContrast(), 4.5) << chain->script;
        chain->linesRead[chain->script] = chain->run->LinesRead().size();
        chain->script = chain->run->FadeTarget();
        chain->run.reset();
        if (chain->script != until) return false;
        chain->played.push_back(chain->script);
        return true;
    };
}

class DemoPlaythroughTest : public MinigameHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets(true);
        AddPlayWindowTypes();
        // The demo's local score server beside the program, where the game looks for it.
        Copy(BuildPath("kvservlet_stub.so"), "kvservlet_stub.so");
        m_asTheProgram = true;
        m_giveUpFrame = 20000;
    }

    // Each character as a key and as text.
    static void Type(const std::string& text) {
        for (char c : text) {
            PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
            PushText(std::string(1, c).c_str());
            PushKey(SDLK_a, SDL_SCANCODE_A, false, 0);
        }
    }

    // The first run's dialog answered with the name, and the main menu up.
    static std::vector<TStage> NewPlayer(const std::string& name) {
        return {
            When([] { return TopModalName() == "scripts/newplayer.lua"; },
                 [name] {
                     ClickSpot(kNameField);
                     Type(name);
                 }),
            When([] { return Shown("okbutton"); }, [] { ClickSpot(kNameOk); }),
            When([] { return MainMenuUp() && Shown("newGame"); }, [] {}),
        };
    }

    // Captures the next frame; `check` looks at it two frames on (with the window tree as it is then) and
    // it is saved as the shot.
    static TStage Look(const std::string& shot, std::function<void()> check) {
        auto step = std::make_shared<int>(0);
        return [step, shot, check](int) {
            if ((*step)++ == 0) CaptureNextFrame();
            if (*step < 3) return false;
            EXPECT_TRUE(SaveCapturedFrame(shot)) << shot;
            check();
            return true;
        };
    }

    // Runs the game through the stages; the program's exit code. A run must end by itself (the menu's
    // "Quit" or a close request) after its last stage.
    int RunStages(std::vector<TStage> stages) {
        static std::vector<TStage> run;
        static size_t next;
        run = std::move(stages);
        next = 0;
        const int code = RunGame([] { TPlatform::Instance()->GetData()->GetRandom().Seed(kSeed); },
                                 [](int frame) {
                                     if (next < run.size() && run[next](frame)) ++next;
                                 });
        if (next != run.size()) {
            // What the game said last tells where it stood.
            const std::string log = LogText();
            ADD_FAILURE() << "only " << next << " of " << run.size() << " stages passed; the log ends:\n"
                          << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        }
        // Nothing of the engine's outlives its run.
        run.clear();
        return code;
    }

    // The window's close button.
    static void CloseRequest() {
        SDL_Event close;
        SDL_zero(close);
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        Push(close);
    }
};

TEST_F(DemoPlaythroughTest, EveryLevelIsPlayedFromANewPlayerToTheClosingScreenAndBackToTheMenu) {
    static std::string continuePoint = "(not read)", welcome, outroTitle;
    static bool newGameOffered = false, continueOffered = true;
    static std::set<std::string> keyItems;
    // What the dialogs showed: the player choice, the question before deleting a player, the pause dialog
    // over the gangway, the high scores before and after sending, the question before quitting.
    static std::string deleteQuestion, rankLine, quitQuestion;
    static double chosenShown = 0, deleteShown = 0, pauseShown = 0, quitShown = 0, sentShown = 0;
    static double beforePause = 0, duringPause = 0;
    static int playersAfterDelete = 0, localRows = 0, localScore = 0;
    static std::vector<std::string> serverNames;
    static bool localPartsOnly = false, serverPartsOnly = false;
    static bool pausedAfterMenu = false, underWayAfterPause = false, qualified = false, stillThereAfterNo = false;
    static std::string bestName, submitName;
    auto chain = std::make_shared<TChain>();
    chain->script = kChain.front();
    std::vector<TStage> stages = NewPlayer("Ada");
    stages.push_back([](int) {
        welcome = Str(static_cast<TText*>(Find("welcome"))->GetLabel());
        return true;
    });
    stages.push_back(Screenshot("demo_00_menu"));

    // A second player, added and deleted again after the question.
    static const auto choiceUp = [] { return TopModalName() == "scripts/chooseplayer.lua"; };
    stages.push_back(When([] { return true; }, [] { ClickSpot(kChangePlayer); }));
    stages.push_back(When(choiceUp, [] { ClickSpot(kNewPlayer); }));
    stages.push_back(When([] { return TopModalName() == "scripts/newplayer.lua"; },
                          [] {
                              ClickSpot(kNameField);
                              Type("Bo");
                          }));
    stages.push_back(When([] { return Shown("okbutton"); }, [] { ClickSpot(kNameOk); }));
    stages.push_back(When([] { return choiceUp() && Shown("button1"); }, [] {}));
    stages.push_back(Look("demo_00_players", [] { chosenShown = WindowShows("button1", "images/player_on.png"); }));
    stages.push_back(When([] { return true; }, [] { ClickSpot(kDeletePlayer); }));
    stages.push_back(When(QuestionUp, [] {}));
    stages.push_back(Look("demo_00_delete", [] {
        deleteQuestion = Label("question");
        deleteShown = WindowShows("confirmPanel", "images/dialog.png");
        ClickSpot(kYes);
    }));
    // The player choice shows one player again once the answer has been acted on.
    stages.push_back(When([] { return choiceUp() && !QuestionUp() && !Shown("button1"); },
                          [] {
                              playersAfterDelete = CGameGlobals::Get()->GetNumUsers();
                              ClickSpot(kChoiceBack);
                          }));
    stages.push_back(When([] { return MainMenuUp(); }, [] { ClickSpot(kNewGameOrContinue); }));

    // In the gangway, the menu button pauses the level under its dialog; "Continue" goes back to it.
    chain->before[kChain[0]] = {
        {5, [] { CaptureNextFrame(); }},
        {3, [] {
             beforePause = Brightness(CapturedFrame(), TRect(0, 0, 1024, 200));
             ClickSpot(kLevelMenu);
         }},
        {20, [] { CaptureNextFrame(); }},
        {3, [] {
             EXPECT_TRUE(SaveCapturedFrame("demo_01_gangway_pause"));
             pauseShown = WindowShows("pausePanel", "images/dialog.png");
             duringPause = Brightness(CapturedFrame(), TRect(0, 0, 1024, 200));
             pausedAfterMenu = !LevelUnderWay() || Find("pausePanel") != nullptr;
             ClickSpot(kContinue);
         }},
        {10, [] { underWayAfterPause = LevelUnderWay() && !Find("pausePanel"); }},
    };
    stages.push_back(PlayLevels(chain, "scripts/outro.lua"));
    stages.push_back(When([] { return Shown("outroTitle") && !Find("fadeLogic"); },
                          [] { outroTitle = Str(static_cast<TText*>(Find("outroTitle"))->GetLabel()); }));
    stages.push_back(Screenshot("demo_" + std::to_string(kChain.size()) + "_outro"));
    stages.push_back(When([] { return true; }, [] { ClickSpot(kToMainMenu); }));
    stages.push_back(When([] { return MainMenuUp(); },
                          [] {
                              newGameOffered = Shown("newGame");
                              continueOffered = Shown("continue");
                              CGameGlobals* globals = CGameGlobals::Get();
                              continuePoint = Str(globals->GetCompletedLevelName());
                              for (int i = 0;; ++i) {
                                  const TString item = globals->GetPrefs().GetString(
                                      FormatString("KeyItem%d", i), TString(), globals->GetCurrentUser());
                                  if (item.IsEmpty()) break;
                                  keyItems.insert(Str(item));
                              }
                              ClickSpot(kHighScores);
                          }));

    // Every level left its score in this computer's table; the best is sent to the local score server,
    // whose list then holds it with the crew's.
    static const auto scoresUp = [] { return FindAs<THiscore>("hiscore") != nullptr; };
    stages.push_back(When(scoresUp, [] {}));
    stages.push_back(Look("demo_12_highscores", [] {
        localRows = CGameGlobals::Get()->GetHiscores().GetScoreCount(true);
        bestName = Label("name1");
        localScore = std::atoi(Label("score1").c_str());
        // Only the parts of this computer's list show.
        localPartsOnly = Shown("local") && Shown("info") && Shown("submit") && !Shown("global") &&
                         !Shown("server") && !Shown("congratulations") && !Shown("rightpanelsmall");
        ClickSpot(kSend);
    }));
    // The sending dialog's name field starts with the player's name, which is sent as it stands.
    stages.push_back(When([] { return Find("submitter") != nullptr; },
                          [] { submitName = LaidOut(Find("nameedit")); }));
    stages.push_back(When([] { return true; }, [] { ClickSpot(kSubmitSend); }));
    stages.push_back(When([] { return scoresUp() && FindAs<THiscore>("hiscore")->GetState() == 4; },
                          [] {}));
    stages.push_back(Look("demo_13_scores_sent", [] {
        qualified = Shown("congratulations") && Find("congratulations")->HasFlags(TWindow::kEnabled);
        rankLine = Label("yourrank");
        for (int n = 1; n <= 10; ++n) {
            const std::string row = "name" + std::to_string(n);
            if (Find(row.c_str())->HasFlags(TWindow::kEnabled)) serverNames.push_back(Label(row.c_str()));
        }
        sentShown = WindowShows("leftpanel", "images/scorepanel.png");
        serverPartsOnly = Shown("global") && Shown("yourrank") && !Shown("local") && !Shown("info") &&
                          !Shown("dnq") && !Shown("yourrankglobalinfo") && !Shown("submit") && !Shown("rightpanel");
        ClickSpot(kScoresBack);
    }));

    // "Quit" asks first: "No" keeps the game, "Yes" ends it.
    stages.push_back(When([] { return MainMenuUp(); }, [] { ClickSpot(kQuit); }));
    stages.push_back(When(QuestionUp, [] {}));
    stages.push_back(Look("demo_14_quit", [] {
        quitQuestion = Label("question");
        quitShown = WindowShows("confirmPanel", "images/dialog.png");
        ClickSpot(kNo);
    }));
    stages.push_back(When([] { return MainMenuUp() && !QuestionUp(); },
                          [] {
                              stillThereAfterNo = true;
                              ClickSpot(kQuit);
                          }));
    stages.push_back(When(QuestionUp, [] { ClickSpot(kYes); }));
    EXPECT_EQ(RunStages(std::move(stages)), 0);
    EXPECT_EQ(welcome, "Welcome, Ada!");
    // The player choice lit the new player; deleting her was asked first, by name.
    EXPECT_GT(chosenShown, 0.6);
    EXPECT_EQ(deleteQuestion, "Delete Bo?");
    EXPECT_GT(deleteShown, 0.6);
    EXPECT_EQ(playersAfterDelete, 1);
    // The pause dialog stood over the darkened level, which went on after "Continue".
    EXPECT_GT(pauseShown, 0.6);
    EXPECT_TRUE(pausedAfterMenu);
    EXPECT_LT(duringPause, beforePause * 0.5);
    EXPECT_TRUE(underWayAfterPause);
    EXPECT_EQ(chain->played, kChain);
    EXPECT_EQ(outroTitle, "The voyage is over");
    EXPECT_TRUE(newGameOffered);
    EXPECT_FALSE(continueOffered);
    EXPECT_EQ(continuePoint, "");
    EXPECT_EQ(keyItems, (std::set<std::string>{"brass key", "medal", "ship log"}));
    // Ten levels, ten scores in the table, the best first; sent, it made the server's list beside the
    // crew's scores and the player's rank is shown.
    EXPECT_EQ(localRows, static_cast<int>(kLevels.size()));
    EXPECT_EQ(bestName, "Ada");
    EXPECT_GT(localScore, 1000);
    EXPECT_TRUE(localPartsOnly);
    EXPECT_EQ(submitName, "Ada");
    EXPECT_TRUE(serverPartsOnly);
    EXPECT_TRUE(qualified);
    EXPECT_NE(rankLine.find("You are number "), std::string::npos) << rankLine;
    EXPECT_NE(std::find(serverNames.begin(), serverNames.end(), "Ada"), serverNames.end());
    EXPECT_NE(std::find(serverNames.begin(), serverNames.end(), "Captain Wren"), serverNames.end());
    EXPECT_GT(sentShown, 0.3);
    // Quitting was asked first.
    EXPECT_EQ(quitQuestion, "Leave the game?");
    EXPECT_GT(quitShown, 0.6);
    EXPECT_TRUE(stillThereAfterNo);
    // Each level played its loops, and showed its title on its plaque while its opening conversation began,
    // with the speaker's portrait beside the first line.
    std::map<std::string, std::set<std::string>> loops;
    std::map<std::string, size_t> lines;
    for (const TLevel& level : kLevels) {
        SCOPED_TRACE(level.script);
        loops[level.script] = level.loops;
        lines[level.script] = level.lines;
        const TOpening& opening = chain->openings[level.script];
        EXPECT_EQ(opening.title, level.title);
        EXPECT_GT(opening.plaque, 0.6);
        EXPECT_GT(opening.titlePixels, 150);
        EXPECT_EQ(opening.portrait, "conversation/" + level.speaker);
        EXPECT_GT(opening.portraitShown, 0.97);
    }
    EXPECT_EQ(chain->loops, loops);
    EXPECT_EQ(chain->linesRead, lines);
    // Every script of the way ran without an error, the levels' effects included, and every text it asked
    // for was there.
    EXPECT_EQ(LogText().find("Lua error"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("Missing string"), std::string::npos) << LogText();
    EXPECT_TRUE(Game().shutdownCalled);
}

// The new-player prompt: on the first run there is no player to go back to, so it has no "Back" and Escape
// leaves it up; opened from the player choice it has one, and both "Back" and Escape close it without
// making a player.
TEST_F(DemoPlaythroughTest, TheNewPlayerPromptHasAWayBackWhereThereIsAPlayer) {
    static bool backOnFirstRun = true, askedAfterEscape = false, backFromChoice = false, closedByEscape = false,
                closedByBack = false;
    static int players = 0;
    static double backShown = 0;
    static const auto promptUp = [] { return TopModalName() == "scripts/newplayer.lua"; };
    static const auto choiceUp = [] { return TopModalName() == "scripts/chooseplayer.lua"; };
    static const auto escape = [] {
        PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true, 0);
        PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false, 0);
    };
    // The prompt's "Back" (scripts/newplayer.lua), where the player choice has its own.
    constexpr TSpot kPromptBack = kChoiceBack;
    auto frames = std::make_shared<int>(0);
    std::vector<TStage> stages = {
        When(promptUp, [] {
            backOnFirstRun = Shown("back");
            escape();
        }),
        // Still asked some frames later.
        [frames](int) { return ++*frames == 20; },
        When([] { return true; }, [] {
            askedAfterEscape = promptUp();
            ClickSpot(kNameField);
            Type("Ada");
        }),
        When([] { return Shown("okbutton"); }, [] { ClickSpot(kNameOk); }),
        When([] { return MainMenuUp(); }, [] { ClickSpot(kChangePlayer); }),
        When(choiceUp, [] { ClickSpot(kNewPlayer); }),
        When(promptUp, [] {}),
        Look("demo_00_newplayer", [] {
            backFromChoice = Shown("back");
            backShown = WindowShows("back", "images/button.png");
            escape();
        }),
        When(choiceUp, [] {
            closedByEscape = true;
            ClickSpot(kNewPlayer);
        }),
        When(promptUp, [] { ClickSpot(kPromptBack); }),
        When(choiceUp, [] {
            closedByBack = true;
            players = CGameGlobals::Get()->GetNumUsers();
            ClickSpot(kChoiceBack);
        }),
        When([] { return MainMenuUp(); }, [] { ClickSpot(kQuit); }),
        When(QuestionUp, [] { ClickSpot(kYes); }),
    };
    EXPECT_EQ(RunStages(std::move(stages)), 0);
    EXPECT_FALSE(backOnFirstRun);
    EXPECT_TRUE(askedAfterEscape);
    EXPECT_TRUE(backFromChoice);
    EXPECT_GT(backShown, 0.5);
    EXPECT_TRUE(closedByEscape);
    EXPECT_TRUE(closedByBack);
    EXPECT_EQ(players, 1);
}

TEST_F(DemoPlaythroughTest, AGameLeftMidwayIsContinuedInASecondRun) {
    // The first run, in a process of its own as every run of the program is: a new player plays the first
    // three levels and closes the game once the fourth is under way.
    const std::vector<std::string> firstThree(kChain.begin(), kChain.begin() + 3);
    const std::string left = kChain[3];
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static std::string stored;
        auto chain = std::make_shared<TChain>();
        chain->script = kChain.front();
        std::vector<TStage> stages = NewPlayer("Ada");
        stages.push_back(When([] { return true; }, [] { ClickSpot(kNewGameOrContinue); }));
        stages.push_back(PlayLevels(chain, left));
        stages.push_back(WhenUnderWay([] {
            stored = Str(CGameGlobals::Get()->GetCompletedLevelName());
            CloseRequest();
        }));
        // The close button asks first.
        stages.push_back(When(QuestionUp, [] { ClickSpot(kYes); }));
        const int code = RunStages(std::move(stages));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(stored, left);
        chain->played.pop_back();
        EXPECT_EQ(chain->played, firstThree);
        std::fflush(stdout);
        _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run failed";

    // The second run: no name asked for; the menu welcomes the player back, the key item found is kept, and
    // the menu offers to continue, which leads into the level left, played on to the next.
    static std::string firstModal, welcome, storedAfter, keyItem;
    static uint32_t pennant = 0;
    static bool continueOffered = false, newGameOffered = true, leftLevel = false;
    auto chain = std::make_shared<TChain>();
    chain->script = left;
    std::vector<TStage> stages = {
        When([] { return Manager()->GetTopModal() != nullptr; }, [] { firstModal = TopModalName(); }),
        When(MainMenuUp,
             [] {
                 welcome = Str(static_cast<TText*>(Find("welcome"))->GetLabel());
                 CGameGlobals* globals = CGameGlobals::Get();
                 keyItem = Str(globals->GetPrefs().GetString("KeyItem0", TString(), globals->GetCurrentUser()));
                 continueOffered = Shown("continue");
                 newGameOffered = Shown("newGame");
             }),
        Screenshot("demo_continue_menu"),
        // The menu's pennant waves beside the game's name.
        [](int) {
            pennant = CapturedPixel(322, 76);
            return true;
        },
        When([] { return true; }, [] { ClickSpot(kNewGameOrContinue); }),
        When([] { return Find("jigsawGame") != nullptr; },
             [] { leftLevel = FindAs<CJigsaw>("jigsawGame") != nullptr; }),
        PlayLevels(chain, kChain[4]),
        WhenUnderWay([] {
            storedAfter = Str(CGameGlobals::Get()->GetCompletedLevelName());
            CloseRequest();
        }),
        When(QuestionUp, [] { ClickSpot(kYes); }),
    };
    EXPECT_EQ(RunStages(std::move(stages)), 0);
    EXPECT_EQ(firstModal, "scripts/mainmenu.lua");
    EXPECT_EQ(welcome, "Welcome, Ada!");
    // The gangway's key item, found in the first run, is still the player's.
    EXPECT_EQ(keyItem, "brass key");
    EXPECT_EQ(pennant, 0xC83C30u);
    EXPECT_TRUE(continueOffered);
    EXPECT_FALSE(newGameOffered);
    EXPECT_TRUE(leftLevel);
    EXPECT_EQ(chain->played, (std::vector<std::string>{left, kChain[4]}));
    EXPECT_EQ(chain->loops[left], std::set<std::string>{"audio/music/voyage.ogg"});
    EXPECT_EQ(storedAfter, kChain[4]);
}

}  // namespace
}  // namespace qntest

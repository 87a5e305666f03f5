// SPDX-License-Identifier: MIT
// A level's course on the running engine (offscreen video, dummy audio) with the demo's level scripts
// (fade, timer, dialogue, reward screen) on a driven clock of 16 ms a frame: a small test level is faded
// into from a menu, shows its title and opening conversation with the timer held, starts the timer when
// the conversation has been clicked through, ends on "LevelSkip" with the progress saved and the timer
// gone, shows the reward screen, runs the closing conversation and fades into the next level script,
// which becomes the player's continue point.
#include <map>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/widgets/text.h"
#include "game/conversation_window.h"
#include "game/fade.h"
#include "game/level_timer.h"
#include "game/reward_window.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"
#include "game/vp/prefs.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

// One tick of a fade as the fade left it: its picture's opacity and the master volume.
struct TFadeTick {
    float alpha;
    float volume;
};
std::vector<std::vector<TFadeTick>>& Fades() {
    static std::vector<std::vector<TFadeTick>> fades;
    return fades;
}

// The game's fade, writing down every tick.
class TRecordingFade : public CFade {
public:
    static TWindow* Create() { return new TRecordingFade(); }
    void Init(const TWindowStyle& style) override {
        CFade::Init(style);
        Fades().emplace_back();
        m_index = Fades().size() - 1;
    }
    bool OnTimer() override {
        const bool keep = CFade::OnTimer();
        Fades()[m_index].push_back({GetAlpha(), GetSoundManager()->GetVolume(-1)});
        return keep;
    }

private:
    size_t m_index = 0;
};

int& RewardScreens() {
    static int count = 0;
    return count;
}

// The game's reward screen, counted.
class TCountedReward : public CRewardWindow {
public:
    static TWindow* Create() {
        ++RewardScreens();
        return new TCountedReward();
    }
};

std::string LevelScript(const std::string& name, const std::string& next) {
    return qntest::LevelScript("levelName='" + name + "', conversation='" + name + "-a', nextLevelScript='" +
                               next + "', time=300");
}

// What the run saw, in order: each aspect written down when it changes.
class TTrace {
public:
    void Note(const std::string& aspect, const std::string& what) {
        std::string& last = m_last[aspect];
        if (last == what) return;
        last = what;
        m_lines.push_back(what);
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::map<std::string, std::string> m_last;
    std::vector<std::string> m_lines;
};

class LevelFlowTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        // The menu the game starts from stays on the screen under the levels.
        Write("assets/scripts/mainloop.lua",
              "return function() PushModal('menu') while true do WaitForMessage() end end\n");
        Write("assets/strings.xml", Sheet({{"one-a-prec1m1", "Welcome aboard."},
                                           {"one-a-prec2m2", "Find what was lost."},
                                           {"onec1m1", "Well done."},
                                           {"two-a-prec1m1", "The second level."}}));
        Write("assets/find/test/one.lua", LevelScript("one", "find/test/two.lua"));
        Write("assets/find/test/two.lua", LevelScript("two", "scripts/outro.lua"));
    }
};

// The menu's way into a level: a fade to black towards the level script.
void StartGame(const char* script) {
    auto* modal = new TModalWindow();
    Manager()->RunWindowFile(modal, "scripts/fade.lua");
    Manager()->PushModal(modal);
    auto* fade = WindowCast<CFade>(modal->FindChild("fadeLogic", -1));
    ASSERT_NE(fade, nullptr);
    fade->Start(script);
}

TEST_F(LevelFlowTest, ALevelRunsFromItsTitleToTheNextLevelScript) {
    static TTrace trace;
    static int clickFrame = 0;
    static std::string savedItem;
    static int rewardsMade = 0;
    auto init = [] {
        Manager()->RegisterWindowType("Fade", &TRecordingFade::Create);
        Manager()->RegisterWindowType("RewardScreen", &TCountedReward::Create);
    };
    auto frames = [](int frame) {
        if (frame == 2) StartGame("find/test/one.lua");

        auto* level = WindowCast<CGameWindow>(Find("level"));
        if (level) trace.Note("level", "level " + Str(level->GetLevelName()));
        TWindow* title = Find("title");
        if (title && title->HasFlags(TWindow::kVisible)) {
            trace.Note("title", "title at " + std::to_string(title->GetRect().left) + "," +
                       std::to_string(title->GetRect().top));
        } else if (title) {
            trace.Note("title", "title hidden");
        }
        auto* timer = WindowCast<CTimer>(Find("Timer"));
        if (timer) trace.Note("timer", timer->IsPaused() ? "timer held" : "timer running");
        auto* text = WindowCast<TText>(Find("convTxt"));
        const bool talking = text && WindowCast<CConversationWindow>(Find("Dialogue"));
        if (talking) trace.Note("says", "says " + Str(text->GetLabel()));
        auto* reward = WindowCast<CRewardWindow>(Find("rewardScreen"));
        if (reward) trace.Note("reward", reward->HasFlags(TWindow::kVisible) ? "reward shown" : "reward hidden");
        trace.Note("fades", std::to_string(Fades().size()) + " fades");

        // Click through a conversation once no fade covers it: one click a line.
        const bool fadeOnTop = Find("fadeLogic") != nullptr;
        if (talking && !fadeOnTop && frame > clickFrame + 3) {
            clickFrame = frame;
            PushButton(SDL_BUTTON_LEFT, true, 512, 600);
            PushButton(SDL_BUTTON_LEFT, false, 512, 600);
        }
        // The level is over as soon as it runs: twice, as a player's second click might.
        if (level && Str(level->GetLevelName()) == "one" && timer && !timer->IsPaused() && !talking) {
            CGameGlobals::Get()->GetProgress().SetKeyItem("brass_key", "find/test/brass_key.png");
            Manager()->RunWindowString(Manager()->GetScreen(), "LevelSkip() LevelSkip()");
            rewardsMade = RewardScreens();
            trace.Note("skip", "skipped");
            savedItem = Str(CGameGlobals::Get()->GetPrefs().GetString("KeyItem0", "", -2));
            if (!Find("Timer")) trace.Note("timer", "timer gone");
        }
        if (level && Str(level->GetLevelName()) == "two" && timer && !timer->IsPaused()) {
            trace.Note("continue", "continue point " + Str(CGameGlobals::Get()->GetCompletedLevelName()));
            // Level one's windows are gone by now: "LevelSkip" ends level two.
            Manager()->RunWindowString(Manager()->GetScreen(), "LevelSkip()");
            trace.Note("skip", level->IsLevelEnded() ? "level two ended" : "level two goes on");
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);

    const std::vector<std::string> expected = {
        "0 fades",
        "1 fades",  // from the menu into level one
        "level one",
        "title at 0,0",
        "timer held",
        // The first frame: title, opening conversation, fade from black.
        "title at 337,30",
        "says Welcome aboard.",
        "2 fades",
        // Clicked through: the level begins.
        "says Find what was lost.",
        "title hidden",
        "timer running",
        "skipped",
        "timer gone",
        "reward shown",
        // Four seconds later, the closing conversation; clicked through, the fade to the next level.
        "says Well done.",
        "reward hidden",
        "3 fades",
        "level two",
        "title at 0,0",
        "timer held",
        "title at 337,30",
        "says The second level.",
        "4 fades",
        "title hidden",
        "timer running",
        "continue point find/test/two.lua",
        "level two ended",
    };
    EXPECT_EQ(trace.Lines(), expected);
    // The two calls of "LevelSkip" made one reward screen, after the progress was saved.
    EXPECT_EQ(rewardsMade, 1);
    EXPECT_EQ(savedItem, "brass_key");

    // Four fades of 60 ticks: to black into level one, from black at its start, to black at its end, from
    // black at level two's start. The picture's opacity and the master volume end exactly at their ends.
    ASSERT_EQ(Fades().size(), 4u);
    for (size_t i = 0; i < Fades().size(); ++i) {
        const std::vector<TFadeTick>& ticks = Fades()[i];
        const bool toBlack = i % 2 == 0;
        ASSERT_EQ(ticks.size(), 60u) << i;
        for (size_t t = 1; t < ticks.size(); ++t) {
            EXPECT_EQ(ticks[t].alpha > ticks[t - 1].alpha, toBlack) << i << " " << t;
            EXPECT_EQ(ticks[t].volume < ticks[t - 1].volume, toBlack) << i << " " << t;
        }
        EXPECT_NEAR(ticks.front().alpha, toBlack ? CFade::kStep : 256.0f - CFade::kStep, 1e-3) << i;
        EXPECT_EQ(ticks.back().alpha, toBlack ? 256.0f : 0.0f) << i;
        EXPECT_EQ(ticks.back().volume, toBlack ? 0.0f : 1.0f) << i;
    }
}

// ---- Effects of a level with particles, and those made after it ----

// How the game leaves its first level, which has a particle effect.
struct TEffectsCase {
    const char* name;
    // The first level's script: "glint.lua" goes on to a level without effects, "glint_first.lua" to
    // "glint.lua".
    const char* firstScript;
    // Each level with particles is left while a dialog covers it, by closing the dialog and the level's
    // modal at once, and its next level script is run in a new modal, instead of fading into it.
    bool closeModal;
    // Levels with a particle effect that the run passes through.
    int particleLevels;
};

void PrintTo(const TEffectsCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelEffectsTest : public LevelHarness, public ::testing::WithParamInterface<TEffectsCase> {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        // Levels are started from a menu, whose modal stays under them.
        Write("assets/scripts/mainloop.lua",
              "return function() PushModal('menu') while true do WaitForMessage() end end\n");
        const std::string glint = ", particle0='fx/glint.lua', particle0X=300, particle0Y=300";
        Write("assets/find/test/glint_first.lua",
              qntest::LevelScript("levelName='one', nextLevelScript='find/test/glint.lua'" + glint, "glint"));
        Write("assets/find/test/glint.lua",
              qntest::LevelScript("levelName='two', nextLevelScript='find/test/plain.lua'" + glint, "glint"));
        Write("assets/find/test/plain.lua", qntest::LevelScript("levelName='plain'", "plain"));
    }
};

TEST_P(LevelEffectsTest, AnEffectMadeAfterALevelWithParticlesRunsWithTheClock) {
    struct TRun {
        int particleLevels = 0;
        // Particle levels whose effect moved while they ran, and whose effect moved under their fade out.
        int movedWhileRunning = 0;
        int movedUnderFade = 0;
        // Frames of the level without effects, and those in which the effect made there moved.
        int laterFrames = 0;
        int laterMoved = 0;
    };
    static TEffectsCase c;
    static TRun run;
    static uint64_t level;
    static int movingFrames;
    static bool leaving;
    static std::vector<float> seen;
    static std::shared_ptr<vpIFxSprite> later;
    c = GetParam();
    run = TRun();
    level = 0;
    seen.clear();

    auto frames = [](int frame) {
        if (frame == 2) StartGame(c.firstScript);
        // The effect must not outlive the engine.
        if (frame == kGiveUpFrame) later.reset();
        const bool fading = Find("fadeLogic") != nullptr;

        if (auto* glint = static_cast<TTestLevel*>(WindowCast<CGameWindow>(Find("glint")))) {
            if (glint->GetBindingId() != level) {
                level = glint->GetBindingId();
                ++run.particleLevels;
                glint->ApplyToLayeredEffects("");
                movingFrames = 0;
                leaving = false;
                seen.clear();
            }
            vpCFxSpriteKV* effect = glint->Particle(0);
            ASSERT_NE(effect, nullptr);
            const std::vector<float> state = ParticleState(*effect);
            if (!leaving && !fading) {
                if (!state.empty() && state != seen) ++movingFrames;
                seen = state;
                if (movingFrames == 5) {
                    ++run.movedWhileRunning;
                    leaving = true;
                    if (c.closeModal) {
                        // A dialog over the level, then one close down through the level's modal.
                        const TString levelModal = glint->GetParentModal()->GetIdString();
                        Manager()->PushModal(new TModalWindow());
                        Manager()->DoPopModal(levelModal);
                        qntest::RunLevelScript(glint->GetNextLevelScript());
                    } else {
                        glint->RunFade(false, true);
                    }
                }
            } else if (leaving && state != seen) {
                ++run.movedUnderFade;
                seen = state;
            }
        }

        auto* plain = WindowCast<CGameWindow>(Find("plain"));
        if (!plain || fading) return;
        if (!later) {
            later = vpGetEngineFactory()->CreateFxSprite("fx/glint.lua", 0);
            plain->GetEffectsRoot()->AddChild(static_cast<vpCFxSpriteKV*>(later.get())->GetSprite());
            seen.clear();
        }
        const std::vector<float> state = ParticleState(*static_cast<vpCFxSpriteKV*>(later.get()));
        if (!state.empty() && state != seen) ++run.laterMoved;
        seen = state;
        if (++run.laterFrames == 20) {
            later.reset();
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(nullptr, frames), 0);

    EXPECT_EQ(run.particleLevels, c.particleLevels);
    EXPECT_EQ(run.movedWhileRunning, c.particleLevels);
    // A level's effects stop with its modal.
    EXPECT_EQ(run.movedUnderFade, 0);
    // One step a frame, each moving every spark; the first frame only shows the effect.
    EXPECT_EQ(run.laterFrames, 20);
    EXPECT_EQ(run.laterMoved, 19);
}

INSTANTIATE_TEST_SUITE_P(
    Leaving, LevelEffectsTest,
    ::testing::Values(TEffectsCase{"FadeIntoTheNextLevel", "find/test/glint.lua", false, 1},
                      TEffectsCase{"FadeThroughTwoSuchLevels", "find/test/glint_first.lua", false, 2},
                      TEffectsCase{"CloseItUnderADialog", "find/test/glint.lua", true, 1},
                      TEffectsCase{"CloseTwoSuchLevelsUnderADialog", "find/test/glint_first.lua", true, 2}),
    [](const ::testing::TestParamInfo<TEffectsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qntest

namespace qntest {
namespace {

// ---- The fade on its own ----

class FadeTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        for (const char* script : {"find/next/next.lua", "find/gangway/gangway.lua", "scripts/outro.lua"}) {
            Write(std::string("assets/") + script, std::string("gRan = (gRan or '') .. '") + script + ";'\n");
        }
    }
};

// A fade to black in its own modal, as a level's end or the menu makes one.
CFade* StartFade(const TString& target) {
    auto* modal = new TModalWindow();
    Manager()->RunWindowFile(modal, "scripts/fade.lua");
    Manager()->PushModal(modal);
    auto* fade = WindowCast<CFade>(modal->FindChild("fadeLogic", -1));
    EXPECT_NE(fade, nullptr);
    if (fade) fade->Start(target);
    return fade;
}

// The fade's 60 ticks; false when it ended early.
bool RunTicks(CFade* fade) {
    for (int tick = 1; tick < 60; ++tick) {
        fade->OnTimer();
        if (!Manager()->IsOnModalStack(fade->GetParentModal())) return false;
    }
    fade->OnTimer();
    return true;
}

TEST_F(FadeTest, AFadeToBlackStartsItsLevelAndStoresTheContinuePoint) {
    EXPECT_EQ(RunGame([] {
                  struct TCase {
                      const char* target;
                      const char* ran;
                      const char* continuePoint;
                  };
                  const TCase cases[] = {
                      {"find/next/next.lua", "find/next/next.lua;", "find/next/next.lua"},
                      // The first level is where a player without a continue point starts anyway.
                      {"find/gangway/gangway.lua", "find/gangway/gangway.lua;", "find/old.lua"},
                      {"scripts/outro.lua", "scripts/outro.lua;", ""},
                      // A script that does not run is no place to continue from.
                      {"find/missing.lua", "nil", "find/old.lua"},
                  };
                  for (const TCase& c : cases) {
                      CGameGlobals::Get()->SetCompletedLevelName("find/old.lua");
                      RunLua("gRan = nil");
                      CFade* fade = StartFade(c.target);
                      ASSERT_TRUE(RunTicks(fade)) << c.target;
                      EXPECT_EQ(fade->GetAlpha(), 256.0f);
                      EXPECT_EQ(GetSoundManager()->GetVolume(-1), 0.0f);
                      EXPECT_FALSE(Manager()->IsOnModalStack(fade->GetParentModal()));
                      EXPECT_EQ(Str(Manager()->GetTopModal()->GetName()), "GameModalWindow") << c.target;
                      EXPECT_EQ(GlobalString("gRan"), c.ran) << c.target;
                      EXPECT_EQ(Str(CGameGlobals::Get()->GetCompletedLevelName()), c.continuePoint) << c.target;
                  }
              }),
              0);
}

TEST_F(FadeTest, AFadeFromBlackNeitherStopsSoundsNorStartsALevel) {
    EXPECT_EQ(RunGame([] {
                  vpCAudioManagerKV* audio = vpCAudioManagerKV::Instance();
                  audio->Play("audio/sfx/welldone.ogg", true, false);
                  ASSERT_EQ(audio->GetPlayingCount(), 1u);
                  CFade* fade = StartFade("find/next/next.lua");
                  fade->StartFadeIn();
                  EXPECT_EQ(fade->GetAlpha(), 256.0f);
                  ASSERT_TRUE(RunTicks(fade));
                  EXPECT_EQ(fade->GetAlpha(), 0.0f);
                  EXPECT_EQ(GetSoundManager()->GetVolume(-1), 1.0f);
                  EXPECT_EQ(audio->GetPlayingCount(), 1u);
                  EXPECT_EQ(GlobalString("gRan"), "nil");

                  // To black without a target: every sound stops, no level starts.
                  CFade* out = StartFade("");
                  ASSERT_TRUE(RunTicks(out));
                  EXPECT_EQ(audio->GetPlayingCount(), 0u);
                  EXPECT_EQ(GlobalString("gRan"), "nil");
                  EXPECT_EQ(Str(CGameGlobals::Get()->GetCompletedLevelName()), "");
              }),
              0);
}

TEST_F(FadeTest, APlayerWithSoundOffKeepsTheVolume) {
    EXPECT_EQ(RunGame([] {
                  CGameGlobals::Get()->GetPrefs().SetInt("soundoff", 1, -2, true);
                  vpCAudioManagerKV::Instance()->SetMasterVolume(0.5f);
                  ASSERT_TRUE(RunTicks(StartFade("")));
                  EXPECT_EQ(GetSoundManager()->GetVolume(-1), 0.5f);
              }),
              0);
}

// ---- The first frames of a level ----

struct TStartCase {
    const char* name;
    const char* keys;
    const char* continuePoint;
    // The cut scenes shown, in order.
    const char* splashes;
    const char* continuePointAfter;
    // The frame whose draw fades in (0: none) and the one whose draw starts the sounds.
    int fadeInFrame;
    int soundsFrame;
};

void PrintTo(const TStartCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelStartTest : public LevelHarness, public ::testing::WithParamInterface<TStartCase> {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        RunMessageLoop();
    }
};

TEST_P(LevelStartTest, CutScenesPlayByTheFirstLevelRulesAndTheSoundsFollowThem) {
    static TStartCase c;
    static int fadeInFrame = 0;
    static int soundsFrame = 0;
    static std::string splashes, continuePointAfter;
    c = GetParam();
    fadeInFrame = soundsFrame = 0;
    splashes.clear();
    continuePointAfter.clear();
    auto init = [] {
        // The cut scenes are written down instead of shown.
        RunLua("function DisplaySplash(movie, image, duration) gSplashes = (gSplashes or '') .. movie .. ';' end");
        CGameGlobals::Get()->SetCompletedLevelName(c.continuePoint);
        BuildLevel(std::string(c.keys) + ", music='sounds/hover', ambient='sounds/click'");
    };
    auto frames = [](int frame) {
        // What the previous frame's draw did.
        if (!fadeInFrame && Find("fadeLogic")) fadeInFrame = frame - 1;
        if (!soundsFrame && vpCAudioManagerKV::Instance()->GetPlayingCount() == 2) soundsFrame = frame - 1;
        if (frame == 6) {
            splashes = GlobalString("gSplashes") == "nil" ? "" : GlobalString("gSplashes");
            continuePointAfter = Str(CGameGlobals::Get()->GetCompletedLevelName());
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_EQ(splashes, c.splashes);
    EXPECT_EQ(continuePointAfter, c.continuePointAfter);
    EXPECT_EQ(fadeInFrame, c.fadeInFrame);
    EXPECT_EQ(soundsFrame, c.soundsFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelStartTest,
    ::testing::Values(
        // A new player's first level: both cut scenes, then its script is the continue point.
        TStartCase{"FirstLevelNewPlayer", "levelName='gangway', cutScene='intro', cutScene2='outro'", "",
                   "intro;outro;",
                   "find/gangway/gangway.lua", 0, 3},
        // A player who has seen them: no cut scenes, the level fades in at once.
        TStartCase{"FirstLevelAgain", "levelName='gangway', cutScene='intro', cutScene2='outro'",
                   "find/gangway/gangway.lua", "",
                   "find/gangway/gangway.lua", 1, 3},
        // Any other level shows its cut scenes every time and keeps the continue point.
        TStartCase{"LaterLevel", "levelName='harbour', cutScene='intro', cutScene2='outro'",
                   "find/harbour/harbour.lua",
                   "intro;outro;", "find/harbour/harbour.lua", 0, 3},
        TStartCase{"NoCutScenes", "levelName='pub'", "find/pub/pub.lua", "", "find/pub/pub.lua", 1, 2}),
    [](const ::testing::TestParamInfo<TStartCase>& info) { return std::string(info.param.name); });

TEST_F(FadeTest, ACutSceneWithoutMoviesLeavesTheLevelRunning) {
    RunMessageLoop();
    static std::string top;
    static size_t sounds = 0;
    auto init = [] { BuildLevel("levelName='harbour', cutScene='movie', music='sounds/hover'"); };
    auto frames = [](int frame) {
        if (frame == 10) {
            top = Str(Manager()->GetTopModal()->GetName());
            sounds = vpCAudioManagerKV::Instance()->GetPlayingCount();
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_EQ(top, "GameModalWindow");
    EXPECT_EQ(sounds, 1u);
}

// ---- Missing partners ----

TEST_F(FadeTest, WithoutADialogueTheLevelBeginsAtOnce) {
    Write("assets/scripts/dialogue.lua", "");
    static bool begun = false;
    auto init = [] { BuildLevel("levelName='pub', nextLevelScript='find/next/next.lua'"); };
    auto frames = [](int frame) {
        if (frame == 2) {
            auto* timer = WindowCast<CTimer>(Find("Timer"));
            TWindow* title = Find("title");
            begun = timer && !timer->IsPaused() && title && !title->HasFlags(TWindow::kVisible);
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    EXPECT_TRUE(begun);
}

TEST_F(FadeTest, WithoutATimerTheLevelStillEnds) {
    Write("assets/scripts/timer.lua", "");
    EXPECT_EQ(RunGame([] {
                  TTestLevel* level = BuildLevel("levelName='pub', nextLevelScript='find/next/next.lua'");
                  EXPECT_EQ(Find("Timer"), nullptr);
                  // Nothing to pause.
                  RunLua("PauseTimer()");
                  RunLua("LevelSkip()");
                  EXPECT_TRUE(level->IsLevelEnded());
                  EXPECT_NE(WindowCast<CRewardWindow>(Find("rewardScreen")), nullptr);
              }),
              0);
}

TEST_F(FadeTest, WithoutARewardScreenTheGameMovesOnAtOnce) {
    Write("assets/scripts/congrats.lua", "");
    EXPECT_EQ(RunGame([] {
                  BuildLevel("levelName='pub', nextLevelScript='find/next/next.lua'");
                  RunLua("LevelSkip()");
                  CFade* fade = FadeToNext();
                  ASSERT_NE(fade, nullptr);
                  EXPECT_EQ(Str(fade->GetTarget()), "find/next/next.lua");
              }),
              0);
}

TEST_F(FadeTest, PauseTimerPausesTheLevelsTimer) {
    EXPECT_EQ(RunGame([] {
                  TTestLevel* level = BuildLevel("levelName='pub'");
                  auto* timer = WindowCast<CTimer>(Find("Timer"));
                  ASSERT_NE(timer, nullptr);
                  SetNow(Now() + 500);
                  RunLua("PauseTimer()");
                  EXPECT_EQ(timer->GetPauseStart(), static_cast<int32_t>(Now()));
                  EXPECT_TRUE(timer->HasPauseOverlay());
                  // Only the hidden-object level pauses through its own window.
                  EXPECT_EQ(level->pauses, 0);
              }),
              0);
}

TEST_F(FadeTest, PauseTimerPausesTheHiddenObjectLevelThroughItsWindow) {
    EXPECT_EQ(RunGame([] {
                  TTestLevel* level = BuildLevel("levelName='pub'", "hiddenObjectGame");
                  ASSERT_NE(level, nullptr);
                  RunLua("PauseTimer()");
                  EXPECT_EQ(level->pauses, 1);
                  EXPECT_TRUE(WindowCast<CTimer>(Find("Timer"))->HasPauseOverlay());
              }),
              0);
}

TEST_F(FadeTest, TheTitleIsCentredBesideTheHudPanel) {
    EXPECT_EQ(RunGame([] {
                  TTestLevel* level = BuildLevel("levelName='pub'");
                  TWindow* title = Find("title");
                  level->ShowTitle();
                  // Over the span from 0 to 50 pixels short of the right edge.
                  EXPECT_EQ(title->GetRect().left, (1024 - 50 - 300) / 2);
                  EXPECT_EQ(title->GetRect().top, 30);
                  Manager()->RunWindowString(level->GetParentModal(),
                                             "MakeDialog{ Window{ name='HiddenGUI', x=0, y=0, w=1024, h=768,"
                                             " Window{ name='guiBg', x=0, y=0, w=200, h=768 } } }");
                  level->ShowTitle();
                  EXPECT_EQ(title->GetRect().left, (1024 + 200 - 50 - 300) / 2);
              }),
              0);
}

TEST_F(FadeTest, TheFadeDarkensTheScreenByItsOpacity) {
    static TTexturePtr capture;
    static uint32_t middle = 0;
    auto init = [] {
        capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
        // A white screen under the fade.
        vpIEngineFactory* factory = vpGetEngineFactory();
        std::shared_ptr<vpIImage> white = factory->CreateImage();
        vpTexturePtr texture = factory->CreateTexture(4, 3);
        white->SetTexture(texture, 256.0f);
        vpCColour32KV pixel;
        vpCColour32KV* writer = &pixel;
        int pitch = 0;
        ASSERT_TRUE(texture->Lock(&writer, &pitch));
        for (int i = 0; i < 12; ++i) {
            pixel = vpCColour32KV(255, 255, 255, 255);
            ++pixel;
        }
        texture->Unlock();
        Manager()->GetScreen()->AddChild(white->GetWindow(), true);
        StartFade("");
    };
    // One tick a frame: the frame that sets the capture shows 30 ticks, an opacity of 30 * 256 / 59.375.
    auto frames = [](int frame) {
        if (frame == 30) TRenderer::GetInstance()->SetCaptureTexture(capture);
        if (frame < 32) return;
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (capture->Lock(&pixels, &pitch, TTexture::kLockRead)) {
            middle = pixels[static_cast<size_t>(384) * pitch + 512];
            capture->Unlock();
        }
        capture.reset();
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    const float opacity = 30 * CFade::kStep / 256.0f;
    const int expected = static_cast<int>(255.0f * (1.0f - opacity) + 0.5f);
    for (const int shift : {0, 8, 16}) {
        EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), expected, 3) << shift;
    }
}

}  // namespace
}  // namespace qntest

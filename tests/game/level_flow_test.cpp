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

#include "engine/sound/sound_manager.h"
#include "engine/ui/widgets/text.h"
#include "game/conversation_window.h"
#include "game/fade.h"
#include "game/level_timer.h"
#include "game/reward_window.h"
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

}  // namespace
}  // namespace qntest

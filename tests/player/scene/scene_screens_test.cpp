// SPDX-License-Identifier: MIT
// The screen switches of the scripts, step by step: a probe built-in records the player's shared state
// wherever a switch runs a script, and the timer hook records it when the switch ends.
#include "player/script/pas_calc.h"
#include "tests/player/scene/scene_test_support.h"

namespace zp::test {
namespace {

TZPPlayer* gPlayer = nullptr;
std::vector<std::string>* gProbes = nullptr;

std::string Name(const TZPElement* e) {
    return e ? e->IdText() : "-";
}

// The tag, the load-now switch, loading pending, the pending, current, hover and focused elements, and the
// resident and loaded flags of the three screens ("rl", "-l" ...).
std::string Snapshot(const std::string& tag) {
    const TZPPlayer& p = *gPlayer;
    std::string s = tag + " now=" + (p.LoadNow() ? "1" : "0") + " pending=" + (p.LoadingPending ? "1" : "0") +
                    " P=" + Name(p.PendingScreen) + " C=" + Name(p.CurrentScreen) +
                    " H=" + Name(p.HoverElement) + " F=" + Name(p.FocusedText);
    for (const char* id : {"Main", "Second", "Third"}) {
        const TZPElement* screen = p.Document()->ChildById(id);
        s += std::string(" ") + id + ":" + (screen->Resident() ? "r" : "-") + (screen->Loaded() ? "l" : "-");
    }
    return s;
}

bool Probe(TPasCalc&, TVarList& args, TVar&) {
    gProbes->push_back(Snapshot(args.At(0).Value.AsText()));
    return true;
}

void RegisterProbe(TPasCalc& calc) {
    calc.RegisterFunction("PROBE", &Probe);
}

const char* const kScene = R"(<scene><TZPDB Id="Switch" InitScreen="@Main" LoadingScreen="@Loading">
    <exSetScreen>PROBE('exSetScreen')</exSetScreen>
    <TZPScreen Id="Main">
      <TZPShape Id="Old" SizeX="10" SizeY="10"><exMouseOut>PROBE('out')</exMouseOut></TZPShape>
    </TZPScreen>
    <TZPScreen Id="Second"><exShow>PROBE('show')</exShow>
      <TZPShape Id="Box" X="100" Y="100" SizeX="50" SizeY="50"><exMouseIn>PROBE('in')</exMouseIn></TZPShape>
    </TZPScreen>
    <TZPScreen Id="Third"/>
    <TZPScreen Id="Loading"><exInit>PROBE('loading')</exInit></TZPScreen>
  </TZPDB></scene>)";

class SceneScreensTest : public SceneTest {
protected:
    std::vector<TScriptContext::TRegistrar> MoreFunctions() const override { return {&RegisterProbe}; }
    void SetUp() override {
        SceneTest::SetUp();
        gPlayer = player.get();
        gProbes = &probes;
        doc->LoadSceneBytes(Encode(kScene), "switch");
        main = doc->ChildById("Main");
        ASSERT_NE(main, nullptr);
        player->CurrentScreen = main;
        player->FocusedText = main->Child(0);
        player->OnTimerReset = [this] { probes.push_back(Snapshot("timer")); };
        TStarTable::TNewStar star;
        star.Scale = 1;
        ASSERT_TRUE(player->Stars().Add(star, player->Script().Host().Random()));
    }
    void TearDown() override {
        gPlayer = nullptr;
        gProbes = nullptr;
        SceneTest::TearDown();
    }

    TZPElement* main = nullptr;
    std::vector<std::string> probes;
};

TEST_F(SceneScreensTest, SetScreenRegistersThePicturesAndLeavesTheSwitchPending) {
    ASSERT_TRUE(Run(doc, "SetScreen(ZPDB.SECOND, 5, ZPDB.THIRD)"));
    // The loading screen starts again once the screen is pending and loaded with pictures only registered;
    // the further screens follow it.
    EXPECT_EQ(probes, (std::vector<std::string>{
                          "loading now=0 pending=1 P=Second C=Main H=- F=- Main:-- Second:rl Third:--",
                          "timer now=1 pending=1 P=Second C=Main H=- F=- Main:-- Second:rl Third:rl",
                      }));
    EXPECT_EQ(player->Stars().ActiveCount(), 0);
}

TEST_F(SceneScreensTest, FastSetScreenSwitchesAtOnceAndFollowsThePointer) {
    player->HoverElement = main->Child(0);
    player->MouseX = player->MouseY = 120;
    const uint32_t generation = player->RenderTargetGeneration;
    ASSERT_TRUE(Run(doc, "FastSetScreen(ZPDB.SECOND, ZPDB.THIRD)"));
    EXPECT_EQ(probes, (std::vector<std::string>{
                          "out now=1 pending=0 P=- C=Main H=Old F=Old Main:-- Second:-- Third:--",
                          "exSetScreen now=1 pending=0 P=- C=Second H=- F=- Main:-- Second:-l Third:-l",
                          "show now=1 pending=0 P=- C=Second H=- F=- Main:-- Second:-l Third:-l",
                          "in now=1 pending=0 P=- C=Second H=Box F=- Main:-- Second:-l Third:-l",
                          "timer now=1 pending=0 P=- C=Second H=Box F=- Main:-- Second:-l Third:-l",
                      }));
    EXPECT_EQ(player->RenderTargetGeneration, generation + 1);
    EXPECT_EQ(player->Stars().ActiveCount(), 0);

    // Without the hover handling and the scripts.
    probes.clear();
    ASSERT_TRUE(Run(doc, "FastSetScreenNS(ZPDB.MAIN)"));
    EXPECT_EQ(probes, (std::vector<std::string>{
                          "timer now=1 pending=0 P=- C=Main H=Box F=- Main:-l Second:-l Third:-l",
                      }));
    EXPECT_EQ(player->RenderTargetGeneration, generation + 2);

    // Render targets go whatever the arguments are; nothing else happens.
    probes.clear();
    ASSERT_TRUE(Run(doc, "FastSetScreen(); FastSetScreenNS(5)"));
    EXPECT_TRUE(probes.empty());
    EXPECT_EQ(player->RenderTargetGeneration, generation + 4);
    EXPECT_EQ(player->CurrentScreen, main);
}

}  // namespace
}  // namespace zp::test

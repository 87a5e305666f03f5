// SPDX-License-Identifier: MIT
// Timelines played by 2-D animation instances on a clock the test drives: keyframe stepping with its
// 200 ms cap, pauses, jump loops, timeline switches, restarts, clock changes and the cut-off of keyframe
// cycles that take no time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/animated_texture.h"
#include "engine/render/animation.h"
#include "tests/engine/render/animation_test_support.h"

namespace QN50 {
namespace {

using AnimationTest = test::AnimationAssetTest;

// Plays keyframe lists through 2-D animation instances and checks the frame, index, pause and log
// state they reach. TKey lists become timelines through Timeline, while the switch tests load
// theirs from XML written into the asset folder. Instances mostly run on a StartedClock that reads
// the shared driven time; Advance moves that time, and keyframes follow when Update is called, so
// the two calls alternate before the getters are read. The fixture resets the driven time at the
// start of a test.
struct TKey {
    // Milliseconds. 0 makes a keyframe that takes no time, and -1 one that pauses the instance.
    int32_t duration;
    int32_t frame;
    int32_t command = kKeyFrameNone;
    // Depends on the command: the target keyframe's index as text for a jump, the script source
    // for Lua.
    const char* argument = "";
    const char* name = "";
};

// The keys play in the order given. totalMs is not derived from their durations; the five 100 ms
// keys below pass 500 themselves.
std::shared_ptr<TKeyFramedAnimation> Timeline(const std::vector<TKey>& keys, int32_t totalMs = 150) {
    auto timeline = std::make_shared<TKeyFramedAnimation>("main", totalMs, 50);
    for (const TKey& key : keys) {
        T2dKeyFrame keyFrame;
        keyFrame.duration = key.duration;
        keyFrame.frame = key.frame;
        keyFrame.command = key.command;
        keyFrame.argument = key.argument;
        keyFrame.name = key.name;
        timeline->GetKeyFrames().PushBack(keyFrame);
    }
    return timeline;
}

// A started clock reading 0 at the driven time now.
TClockPtr StartedClock() {
    TClockPtr clock = TClock::Create();
    clock->Start();
    return clock;
}

// Keyframes of 50 ms change at 50 and 100 ms. Polled at steps of 16 ms, the readings at 16, 32 and
// 48 give frame 0, those from 64 to 96 frame 1, and those from 112 to 144 frame 2.
TEST_F(AnimationTest, StepsThroughKeyFramesAndStopsOnTheLast) {
    TClockPtr clock = StartedClock();
    auto instance = T2dAnimationInstance::Create(Timeline({{50, 0}, {50, 1}, {50, 2}}), clock);
    EXPECT_EQ(instance->GetFrame(), -1);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), -1) << "no time has passed yet";

    std::vector<int32_t> frames;
    for (int32_t t = 16; t <= 144; t += 16) {
        Advance(16);
        instance->Update();
        frames.push_back(instance->GetFrame());
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    EXPECT_TRUE(instance->IsPlaying()) << "144 ms of 150";
    // 160 ms is past the 150 ms end: playing stops, but the frame and the index keep their last
    // values.
    Advance(16);
    instance->Update();
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_EQ(instance->GetFrame(), 2) << "the last frame stays";
    Advance(500);
    instance->Update();
    EXPECT_EQ(instance->GetKeyFrameIndex(), 2);
}

TEST_F(AnimationTest, OneUpdateAdvancesAtMost200Ms) {
    auto instance = T2dAnimationInstance::Create(
        Timeline({{100, 0}, {100, 1}, {100, 2}, {100, 3}, {100, 4}}, 500), StartedClock());
    Advance(1);
    instance->Update();
    // Charged as 200 ms: 1 + 200 = 201 lies in the third keyframe, which covers 200 to 300.
    // Uncapped, 1001 ms would be past the 500 ms end and playing would have stopped.
    Advance(1000);  // a stalled frame
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 2) << "201 ms, not 1001";
    EXPECT_TRUE(instance->IsPlaying());

    // A clock set back counts as the longest step too.
    TClockPtr clock = instance->GetClock();
    // The reading falls by 5000 ms, yet the instance moves forward by the cap: 201 + 200 = 401 ms,
    // inside the fifth keyframe from 400 to 500.
    clock->SetMs(clock->GetMs() - 5000);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 4);
}

TEST_F(AnimationTest, APauseKeyFramePausesUntilResumed) {
    auto instance =
        T2dAnimationInstance::Create(Timeline({{50, 0}, {-1, 1}, {50, 2}, {50, 3}}), StartedClock());
    Advance(10);
    instance->Update();
    Advance(50);
    instance->Update();
    EXPECT_TRUE(instance->IsPaused());
    EXPECT_EQ(instance->GetKeyFrameIndex(), 2) << "the keyframe after the pause is current";
    EXPECT_EQ(instance->GetFrame(), 2);

    Advance(5000);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 2) << "time stands still while paused";
    // The 5000 ms spent paused must not be charged on resuming: even capped to 200 ms they would
    // carry past the 50 ms of frame 2, which still has to show 30 ms later.
    instance->Pause(false);
    Advance(30);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 2);
    Advance(30);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 3);
}

// A step that lands exactly on a boundary belongs to the next keyframe, so 50 ms already shows
// frame 1. At 100 ms the jump goes back at once without waiting out its own 50 ms, and the loop
// repeats after 100 ms, not 150.
TEST_F(AnimationTest, AJumpLoopKeepsPlaying) {
    auto instance = T2dAnimationInstance::Create(Timeline({{50, 0}, {50, 1}, {50, 9, kKeyFrameJump, "0"}}),
                                                 StartedClock());
    std::vector<int32_t> seen;
    // 400 steps of 25 ms are 10 s, or 100 rounds. The 150 ms total does not end a looping
    // timeline.
    for (int i = 0; i < 400; ++i) {
        Advance(25);
        instance->Update();
        if (i < 8) seen.push_back(instance->GetFrame());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1, 0, 0, 1, 1, 0})) << "the jump keyframe itself never shows";
    EXPECT_TRUE(instance->IsPlaying()) << "after 10 s";
    EXPECT_EQ(LogCount("cut off"), 0u);
}

TEST_F(AnimationTest, CyclesWithoutDurationAreCutOffOncePerInstance) {
    // Two keyframes of no duration that jump to each other.
    auto instance = T2dAnimationInstance::Create(
        Timeline({{0, 4, kKeyFrameNone}, {0, 5, kKeyFrameJump, "0"}, {50, 6}}), StartedClock());
    // The step limit ends the cycle within the update instead of hanging. The instance stays
    // playing, so the second Update meets the same cycle again, but the message is logged just
    // once.
    Advance(16);
    instance->Update();
    Advance(16);
    instance->Update();
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_EQ(LogCount("more than 1000 keyframes stepped in one update"), 1u);

    // Timelines whose first keyframes switch to each other.
    WriteSheet("ping.png", 4, 4);
    WriteFile(
        "ping.xml",
        "<sequence name='ping'><img name='ping.png'/><framelist><frame x='0' y='0' w='4' h='4'/></framelist>"
        "<timeline name='a' totaltime='100'><keyframe frame='1' switchtotimeline='ping.xml&lt;b&gt;'/>"
        "</timeline>"
        "<timeline name='b' totaltime='100'><keyframe frame='1' switchtotimeline='ping.xml&lt;a&gt;'/>"
        "</timeline></sequence>");
    auto ping = TAnimatedTexture::Get("ping.xml", true);
    ASSERT_TRUE(ping);
    auto switching = T2dAnimationInstance::Create(ping->GetAnimation("a"), StartedClock());
    Advance(16);
    switching->Update();
    Advance(16);
    switching->Update();
    EXPECT_EQ(LogCount("more than 8 timeline switches nested in one update"), 1u);
    // A switch hands over the texture even when the target lies in the same file.
    EXPECT_TRUE(switching->TakePendingTexture() == ping);
}

// Frames count from 1 in the XML but from 0 in GetFrame, so frame='3' is read back as 2.
TEST_F(AnimationTest, SwitchesToAnotherFilesTimeline) {
    WriteSheet("walk.png", 8, 4);
    WriteSheet("jump.png", 12, 4, 2);
    WriteFile("walk.xml",
              "<sequence name='walk'><img name='walk.png'/><framelist>"
              "<frame x='0' y='0' w='4' h='4'/><frame x='4' y='0' w='4' h='4'/></framelist>"
              "<timeline name='main' frametime='50' totaltime='200'><keyframe frame='1'/>"
              "<keyframe frame='2' switchtotimeline='jump.xml&lt;up&gt;'/></timeline>"
              "<timeline name='bad' frametime='50' totaltime='100'><keyframe frame='1'/>"
              "<keyframe frame='2' switchtotimeline='jump.xml&lt;down&gt;'/><keyframe frame='2'/></timeline>"
              "</sequence>");
    WriteFile(
        "jump.xml",
        "<sequence name='jump'><img name='jump.png'/><framelist>"
        "<frame x='0' y='0' w='4' h='4'/><frame x='4' y='0' w='4' h='4'/><frame x='8' y='0' w='4' h='4'/>"
        "</framelist><timeline name='up' frametime='50' totaltime='400'><keyframe frame='3' time='200'/>"
        "<keyframe frame='2' time='200'/></timeline></sequence>");
    auto walk = TAnimatedTexture::Get("walk.xml", true);
    ASSERT_TRUE(walk);

    auto instance = T2dAnimationInstance::Create(walk->GetAnimation("main"), StartedClock());
    Advance(10);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 0);
    Advance(60);  // 20 ms into the switch keyframe, which starts "up" at once
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 2) << "the first keyframe of jump.xml's \"up\"";
    // Frame numbers now refer to the sheet of jump.xml: walk.xml has two frames and no index 2. A
    // caller therefore has to take the pending texture along with the new frame. Taking it empties
    // the slot.
    std::shared_ptr<TAnimatedTexture> handed = instance->TakePendingTexture();
    ASSERT_TRUE(handed);
    EXPECT_STREQ(handed->GetName().CStr(), "jump.xml");
    EXPECT_FALSE(instance->TakePendingTexture()) << "handed over once";
    Advance(150);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 1);

    // jump.xml has no timeline "down". After the failed switch the keyframe shows its own frame
    // like an ordinary one: 60 ms lies in the second keyframe, frame 1.
    auto bad = T2dAnimationInstance::Create(walk->GetAnimation("bad"), StartedClock());
    Advance(60);
    bad->Update();
    EXPECT_EQ(LogCount("Animation switch-to command has invalid target animation jump.xml<down>"), 1u);
    EXPECT_FALSE(bad->TakePendingTexture());
    EXPECT_EQ(bad->GetFrame(), 1) << "still playing its own timeline";
}

TEST_F(AnimationTest, RestartsClocksAndTimes) {
    auto timeline = Timeline({{50, 0}, {50, 1}, {50, 2}});
    TClockPtr clock = StartedClock();
    auto instance = T2dAnimationInstance::Create(timeline, clock);
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.0f);
    Advance(120);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 2);

    instance->Start(0.0f);
    EXPECT_EQ(instance->GetKeyFrameIndex(), 0);
    EXPECT_EQ(LogCount("rewinding"), 0u);
    // The offset moves the instance's time while the keyframes go back to the first. GetTime
    // limits the 1.5 s to the timeline's 150 ms, GetSeconds does not.
    instance->Start(1.5f);
    EXPECT_EQ(LogCount("Tarnwick doesn't yet support arbitrary time offsets within an animation; rewinding."),
              1u);
    EXPECT_FLOAT_EQ(instance->GetSeconds(), 1.5f);
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.15f) << "clamped to the length";

    // A new clock keeps the elapsed time and restarts the keyframes.
    TClockPtr other = StartedClock();
    // The new clock reads far from the old one, so keeping 1.5 s means that the start is placed
    // anew: 40000 - 1500 = 38500 ms on this clock. Setting it to 0 below therefore goes back
    // before the start.
    other->SetMs(40000);
    instance->SetClock(other);
    EXPECT_FLOAT_EQ(instance->GetSeconds(), 1.5f);
    EXPECT_EQ(instance->GetKeyFrameIndex(), 0);
    EXPECT_EQ(LogCount("rewinding"), 2u);

    // Before its start an instance's time is 0.
    other->SetMs(0);
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.0f);

    // Without a clock it counts from its own creation.
    Advance(777);
    auto own = T2dAnimationInstance::Create(timeline, nullptr);
    EXPECT_FLOAT_EQ(own->GetSeconds(), 0.0f);
    Advance(30);
    EXPECT_FLOAT_EQ(own->GetSeconds(), 0.03f);

    own->Stop();
    EXPECT_FALSE(own->GetAnimation());
}

TEST_F(AnimationTest, KeyFrameLuaGoesToTheHook) {
    std::vector<std::string> ran;
    SetKeyFrameScriptHook([&](const TString& source) { ran.push_back(source.CStr()); });
    auto instance = T2dAnimationInstance::Create(
        Timeline({{50, 0, kKeyFrameLua, "first()"}, {50, 1, kKeyFrameLua, "second()"}}), StartedClock());
    Advance(10);
    instance->Update();
    Advance(60);
    instance->Update();
    // The hook is not tied to the instance and its lambda refers to the local ran, so it has to be
    // cleared before the test returns.
    SetKeyFrameScriptHook(nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"first()", "second()"}));
}

// An animation that is no reference answers class tests from its own tokens, whatever token it is asked
// about (a foreign one must not send it looking for what it refers to).
TEST_F(AnimationTest, AnAnimationThatIsNoReferenceAnswersFromItsOwnTokens) {
    std::shared_ptr<TAnimation> timeline = Timeline({{50, 0}});
    // For a plain animation IsExactly accepts the base classes as well and agrees with IsKindOf.
    // The two differ for references, as the next test shows.
    for (TClassId own : {TKeyFramedAnimation::GetClassId(), T2dAnimation::GetClassId(),
                         TAnimation::GetClassId(), TAsset::GetClassId()}) {
        EXPECT_TRUE(timeline->IsKindOf(own));
        EXPECT_TRUE(timeline->IsExactly(own));
    }
    for (TClassId foreign : {TAnimationReference::GetClassId(), TAnimatedTexture::GetClassId()}) {
        EXPECT_FALSE(timeline->IsKindOf(foreign));
        EXPECT_FALSE(timeline->IsExactly(foreign));
    }
    EXPECT_FALSE(timeline->ResolveReference());
    EXPECT_EQ(CastTo2dAnimation(timeline), timeline);
    EXPECT_STREQ(timeline->GetClassName(), "TKeyFramedAnimation");
}

// Class tests see through an animation reference to what it stands for.
TEST_F(AnimationTest, ReferencesResolveThroughTheirContainer) {
    class TContainer : public TAsset, public TAnimationSource {
    public:
        bool Load() override { return true; }
        TAnimationPtr FindAnimation(const TString& name) override {
            // The count lets the checks tell a remembered result from a repeated search.
            ++lookups;
            return name == "run" ? Timeline({{50, 7}}) : nullptr;
        }
        int lookups = 0;
    };
    auto container = std::make_shared<TContainer>();
    container->SetState(TAsset::kLoaded);
    auto reference = std::make_shared<TAnimationReference>("hero.p3d<run>", container);
    // IsKindOf answers for the target, IsExactly for the reference object itself. A true IsKindOf
    // thus does not allow a plain pointer cast; CastTo2dAnimation returns the target instead.
    EXPECT_TRUE(reference->IsKindOf(TKeyFramedAnimation::GetClassId()));
    EXPECT_FALSE(reference->IsExactly(TKeyFramedAnimation::GetClassId()));
    EXPECT_TRUE(reference->IsExactly(TAnimationReference::GetClassId()));
    EXPECT_FALSE(reference->IsKindOf(TAnimatedTexture::GetClassId()));
    std::shared_ptr<T2dAnimation> cast = CastTo2dAnimation(reference);
    ASSERT_TRUE(cast);
    EXPECT_NE(static_cast<TAnimation*>(cast.get()), static_cast<TAnimation*>(reference.get()));
    EXPECT_EQ(container->lookups, 1) << "resolved once";

    auto missing = std::make_shared<TAnimationReference>("hero.p3d<fly>", container);
    // The cast and the IsKindOf call both need the target, yet the lookup count rises by just one,
    // from 1 to 2.
    EXPECT_FALSE(CastTo2dAnimation(missing));
    EXPECT_FALSE(missing->IsKindOf(T2dAnimation::GetClassId()));
    EXPECT_EQ(container->lookups, 2) << "a failed resolution is not tried again";

    auto instance = T2dAnimationInstance::Create(reference, StartedClock());
    Advance(5);
    instance->Update();
    EXPECT_EQ(instance->GetFrame(), 7);
}

}  // namespace
}  // namespace QN50

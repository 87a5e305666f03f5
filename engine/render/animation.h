// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/list.h"
#include "engine/base/string.h"
#include "engine/base/clock.h"

namespace QN50 {

class T2dAnimation;
class TAnimatedTexture;
class TAnimation;

using TAnimationPtr = std::shared_ptr<TAnimation>;

// An asset with a length that runs on a time base: the timelines of frame animations (TKeyFramedAnimation
// below) and the skeletal animations of 3-D models. An animation reference (TAnimationReference) stands for
// an animation inside a container asset and answers class tests for it.
class TAnimation : public TAsset {
public:
    static TClassId GetClassId() { return ClassToken(&TAnimation::GetClassId); }

    explicit TAnimation(const TString& name);

    const char* GetClassName() const override { return "TAnimation"; }
    // Its own and TAsset's identity; otherwise what the referenced animation answers.
    bool IsKindOf(TClassId classId) const override;
    // Its own and TAsset's identity only, never the referenced animation's.
    bool IsExactly(TClassId classId) const override;

    // Length in seconds.
    virtual float GetLength() const = 0;

    // The animation this one stands for when it is an animation reference; null otherwise and when the
    // reference does not resolve.
    TAnimationPtr ResolveReference() const;
    // The same (the name the 3-D model layer uses).
    TAnimationPtr GetReferencedAnimation() const { return ResolveReference(); }

    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

// What a container asset (a 3-D model file) offers animation references: its animations by name.
class TAnimationSource {
public:
    virtual ~TAnimationSource() = default;
    // Null when the container has no animation of that name.
    virtual TAnimationPtr FindAnimation(const TString& name) = 0;
};

// Stands for the animation named by the text between "<" and ">" of its name inside a container asset.
// Resolved once, on first need: the container is loaded when it is not yet, and a container that failed,
// or that has no such animation, leaves the reference unresolved for good.
class TAnimationReference : public TAnimation {
public:
    static TClassId GetClassId() { return ClassToken(&TAnimationReference::GetClassId); }

    // The container must also be a TAnimationSource for the reference to resolve.
    TAnimationReference(const TString& name, std::shared_ptr<TAsset> container);

    const char* GetClassName() const override { return "TAnimationReference"; }
    // Its own identity, then TAnimation's; IsKindOf answers for the referenced animation.
    bool IsExactly(TClassId classId) const override;
    // The referenced animation's length, 0 while unresolved.
    float GetLength() const override;

    TAnimationPtr Resolve() const;

private:
    enum EResolution { kUnresolved = 0, kResolved = 1, kFailedToResolve = 2 };

    std::shared_ptr<TAsset> m_container;
    mutable int32_t m_resolution = kUnresolved;
    mutable TAnimationPtr m_resolved;
};

// The animation itself when it is a 2-D keyframe animation, else what its reference resolves to (taken
// through the same test); null for a null animation and when nothing resolves.
std::shared_ptr<T2dAnimation> CastTo2dAnimation(const TAnimationPtr& animation);

// Commands a keyframe runs when it becomes current.
enum EKeyFrameCommand : int32_t {
    kKeyFrameNone = 0,
    kKeyFrameJump = 1,    // argument: a keyframe index (a named jump is stored as "index;name")
    kKeyFrameSwitch = 2,  // argument: a frame-animation file name, then a timeline name in angle brackets
    kKeyFrameLua = 3,     // argument: Lua source run by the window script
};

// One step of a 2-D timeline.
struct T2dKeyFrame {
    int32_t duration = 0;  // ms; -1 pauses the instance when the keyframe is reached
    int32_t frame = 0;     // frame of the frame animation, from 0; -1 shows none
    int32_t command = kKeyFrameNone;
    TString name;  // target of named jumps
    TString argument;
};

// A timeline of keyframes, as frame animations have them.
class T2dAnimation : public TAnimation {
public:
    QN_CLASS_IDENTITY_EXACT(T2dAnimation, TAnimation, IsExactly);

    using TAnimation::TAnimation;

    virtual const TKvVectorList<T2dKeyFrame>& GetKeyFrames() const = 0;
    // ms per frame as the file gives it.
    virtual int32_t GetFrameTime() const = 0;
};

class TKeyFramedAnimation : public T2dAnimation {
public:
    QN_CLASS_IDENTITY_EXACT(TKeyFramedAnimation, T2dAnimation, IsExactly);

    // The length is the total taken as an unsigned count of ms.
    TKeyFramedAnimation(const TString& name, int32_t totalMs, int32_t frameTimeMs);

    float GetLength() const override { return m_length; }
    const TKvVectorList<T2dKeyFrame>& GetKeyFrames() const override { return m_keyFrames; }
    int32_t GetFrameTime() const override { return m_frameTime; }
    // The readers fill the list.
    TKvVectorList<T2dKeyFrame>& GetKeyFrames() { return m_keyFrames; }

    // The index of the first keyframe of that name, -1 when none.
    int32_t FindKeyFrame(const TString& name) const;
    // Turns every jump whose argument does not begin with a digit (a keyframe name) into "index;name",
    // so that reading the argument as a number gives the index. An unknown name logs "Frame name not
    // found: %s" and jumps to keyframe 0.
    void ResolveJumpTargets();

private:
    TKvVectorList<T2dKeyFrame> m_keyFrames;
    float m_length;
    int32_t m_frameTime;
};

// Runs the Lua text of keyframe commands (kKeyFrameLua). The window manager installs a hook that runs the
// text in its window script, which logs the errors; without a hook such keyframes do nothing. Main
// thread.
using TKeyFrameScriptHook = std::function<void(const TString& source)>;
void SetKeyFrameScriptHook(TKeyFrameScriptHook hook);

// One playing of an animation on a clock. The instance's time 0 lies at its start reading of the clock;
// pausing the instance (or its clock) freezes its time. Main thread only.
class TAnimationInstance : public std::enable_shared_from_this<TAnimationInstance> {
public:
    // Without a clock the instance makes and starts one of its own, so it counts from its creation.
    TAnimationInstance(TAnimationPtr animation, TClockPtr clock);
    virtual ~TAnimationInstance() = default;

    TAnimationInstance(const TAnimationInstance&) = delete;
    TAnimationInstance& operator=(const TAnimationInstance&) = delete;

    // A clock that was set back pulls the start with it.
    virtual void Update();
    // Seconds since the start, within 0..the animation's length.
    virtual float GetTime() const;
    // These two replace the field and change nothing else.
    virtual void SetAnimation(const TAnimationPtr& animation);
    virtual void SetClock(const TClockPtr& clock);
    // Pausing keeps the reading at which it paused; resuming moves the start on by the time spent paused.
    // A pause taken at clock reading 0 cannot be told from running.
    virtual void Pause(bool pause);
    // Seconds since the start (to the pause when paused), not clamped.
    virtual float GetSeconds() const;
    // Restarts so that `offsetSeconds` (at least 0) have passed.
    virtual void Start(float offsetSeconds);
    // Keeps the elapsed time as the start and releases the animation for good.
    virtual void Stop();

    const TAnimationPtr& GetAnimation() const { return m_animation; }
    const TClockPtr& GetClock() const { return m_clock; }
    bool IsPaused() const { return m_pauseMark != 0; }

    // How strongly the instance counts where several are blended (skeletal animation); 1 by default.
    float GetBlendWeight() const { return m_blendWeight; }
    void SetBlendWeight(float weight) { m_blendWeight = weight; }

protected:
    int32_t Now() const;
    // GetSeconds as whole ms, wrapping as the clock readings do.
    int32_t ElapsedMs() const;

    TAnimationPtr m_animation;
    int32_t m_start = 0;      // clock reading of the animation's time 0
    int32_t m_pauseMark = 0;  // clock reading at the pause; 0 while running
    TClockPtr m_clock;
    float m_blendWeight = 1.0f;
};

// Plays a 2-D timeline keyframe by keyframe. Each Update advances at most 200 ms, however long the frame
// took, and runs the command of every keyframe it crosses, in order. Within one Update, timeline switches
// nest at most 8 deep and at most 1000 keyframes are stepped through, so keyframe cycles of no duration
// cannot hang a frame (the first cut is logged); a jump loop whose keyframes take time loops for ever.
class T2dAnimationInstance : public TAnimationInstance {
public:
    static constexpr int32_t kMaxStepMs = 200;
    static constexpr int32_t kMaxSwitchDepth = 8;
    static constexpr int32_t kMaxKeyFrameSteps = 1000;

    static std::shared_ptr<T2dAnimationInstance> Create(const TAnimationPtr& animation,
                                                        const TClockPtr& clock);

    T2dAnimationInstance(const TAnimationPtr& animation, const TClockPtr& clock);

    void Update() override;
    void SetAnimation(const TAnimationPtr& animation) override;
    // Keeps the elapsed time and restarts the keyframes from the first.
    void SetClock(const TClockPtr& clock) override;
    // Restarts at keyframe 0 without running its command. Time offsets inside a timeline are not
    // supported: a non-zero offset logs and rewinds the keyframes while the elapsed time keeps it.
    void Start(float offsetSeconds) override;

    // The current keyframe's frame; -1 before the first step.
    int32_t GetFrame() const;
    int32_t GetKeyFrameCount() const;
    // The keyframe at the index, or an empty keyframe (duration 0, frame 0, no command) outside them.
    const T2dKeyFrame& GetCurrentKeyFrame() const;
    int32_t GetKeyFrameIndex() const { return m_keyFrameIndex; }
    // False once the last keyframe has run out (its frame stays shown).
    bool IsPlaying() const { return m_playing; }
    // The frame animation a timeline switch moved to, handed over once (then cleared).
    std::shared_ptr<TAnimatedTexture> TakePendingTexture();

private:
    void Step();
    void RunKeyFrameCommand();
    // Logs the first cut-off of a keyframe cycle.
    void CutOff(const char* what);

    std::shared_ptr<T2dAnimation> m_2dAnimation;
    int32_t m_lastTime = 0;
    int32_t m_timeInKeyFrame = 0;
    int32_t m_keyFrameIndex = -1;
    bool m_playing = true;
    std::shared_ptr<TAnimatedTexture> m_pendingTexture;

    int32_t m_switchDepth = 0;  // timeline switches nested in the running Update
    int32_t m_steps = 0;        // keyframes stepped in the running Update
    bool m_cutOffLogged = false;
};

}  // namespace QN50

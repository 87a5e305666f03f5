// SPDX-License-Identifier: MIT
#include "engine/render/animation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture_atlas.h"

namespace QN50 {

namespace {

// Works out which frame of a timeline is due on a clock and runs the keyframes' commands as they
// are entered. Animations hold the keyframes and can be shared, while an instance holds one
// playback's clock, start time and position. A reference finds its real animation on first use,
// loading its container if needed. Each Update turns the time since the last one into keyframe
// steps; a command may jump, call the script hook or switch to a timeline of another animated
// texture. After an Update the owner takes the pending texture before it uses GetFrame, whose
// number belongs to that texture.
TKeyFrameScriptHook& ScriptHook() {
    static TKeyFrameScriptHook hook;
    return hook;
}

// Stands in for an index outside the timeline; GetCurrentKeyFrame returns a reference, so it has
// to outlive the call.
const T2dKeyFrame kEmptyKeyFrame{};

// Clock readings wrap as signed 32-bit numbers; differences are taken without sign.
uint32_t Since(int32_t later, int32_t earlier) {
    // A clock that wraps from 2147483647 to -2147483648 has moved on by 1, and the unsigned
    // difference says so.
    return static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier);
}

// Keeps the low 32 bits, so -2147483658 becomes 2147483638.
int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

void SetKeyFrameScriptHook(TKeyFrameScriptHook hook) {
    ScriptHook() = std::move(hook);
}

// ---- TAnimation ----

TAnimation::TAnimation(const TString& name) : m_name(name) {}

bool TAnimation::IsKindOf(TClassId classId) const {
    if (classId == TAnimation::GetClassId() || classId == TAsset::GetClassId()) return true;
    // For any other class a reference answers with its target's identity, so this question can
    // load the container.
    TAnimationPtr resolved = ResolveReference();
    return resolved && resolved->IsKindOf(classId);
}

bool TAnimation::IsExactly(TClassId classId) const {
    return classId == TAnimation::GetClassId() || classId == TAsset::GetClassId();
}

TAnimationPtr TAnimation::ResolveReference() const {
    // IsExactly never resolves anything, so this test cannot recurse through IsKindOf; it also
    // makes the cast below valid.
    if (!IsExactly(TAnimationReference::GetClassId())) return nullptr;
    return static_cast<const TAnimationReference*>(this)->Resolve();
}

// ---- TAnimationReference ----

TAnimationReference::TAnimationReference(const TString& name, std::shared_ptr<TAsset> container)
    : TAnimation(name), m_container(std::move(container)) {}

bool TAnimationReference::IsExactly(TClassId classId) const {
    return classId == TAnimationReference::GetClassId() || TAnimation::IsExactly(classId);
}

float TAnimationReference::GetLength() const {
    TAnimationPtr resolved = Resolve();
    return resolved ? resolved->GetLength() : 0.0f;
}

// Both outcomes are remembered: after a failure the container is not asked again, even if it loads
// later. Without a container the answer is null and nothing is recorded.
TAnimationPtr TAnimationReference::Resolve() const {
    if (m_resolution == kResolved) return m_resolved;
    TAsset* container = m_container.get();
    if (m_resolution == kFailedToResolve || !container) return nullptr;
    if (container->GetState() == kNotLoaded) container->EnsureLoaded();
    auto* source = dynamic_cast<TAnimationSource*>(container);
    if (source && container->GetState() == kLoaded) {
        m_resolved = source->FindAnimation(GetAssetPartName(GetName()));
    }
    m_resolution = m_resolved ? kResolved : kFailedToResolve;
    return m_resolved;
}

std::shared_ptr<T2dAnimation> CastTo2dAnimation(const TAnimationPtr& animation) {
    if (!animation) return nullptr;
    // IsExactly, not IsKindOf: a reference answers IsKindOf for what it stands for, but is not one itself.
    if (animation->IsExactly(T2dAnimation::GetClassId()))
        return std::static_pointer_cast<T2dAnimation>(animation);
    TAnimationPtr resolved = animation->ResolveReference();
    // The recursion follows a reference that leads to another reference; a target that is neither
    // 2-D nor a reference gives null.
    return resolved ? CastTo2dAnimation(resolved) : nullptr;
}

// ---- T2dAnimation, TKeyFramedAnimation ----

TKeyFramedAnimation::TKeyFramedAnimation(const TString& name, int32_t totalMs, int32_t frameTimeMs)
    : T2dAnimation(name),
      m_length(static_cast<float>(static_cast<uint32_t>(totalMs)) / 1000.0f),
      m_frameTime(frameTimeMs) {}

// With duplicate names the first keyframe wins.
int32_t TKeyFramedAnimation::FindKeyFrame(const TString& name) const {
    for (size_t i = 0; i < m_keyFrames.GetCount(); ++i) {
        if (m_keyFrames.At(i).name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

// Run this once the keyframes are complete, since a jump may name a later one. "loop" naming the
// third keyframe becomes "2;loop", whose leading number RunKeyFrameCommand reads as the index. An
// unknown name is logged and leads to keyframe 0.
void TKeyFramedAnimation::ResolveJumpTargets() {
    for (size_t i = 0; i < m_keyFrames.GetCount(); ++i) {
        T2dKeyFrame& keyFrame = m_keyFrames.At(i);
        if (keyFrame.command != kKeyFrameJump) continue;
        // An argument starting with a digit already holds an index, so a second run changes
        // nothing; a keyframe name that starts with a digit is therefore taken as an index too.
        if (keyFrame.argument.NotEmpty() && AsciiIsDigit(keyFrame.argument.CharAt(0))) continue;
        int32_t index = FindKeyFrame(keyFrame.argument);
        if (index < 0) {
            Log(FormatString("Frame name not found: %s", keyFrame.argument));
            index = 0;
        }
        keyFrame.argument = FormatString("%d;%s", index, keyFrame.argument);
    }
}

// ---- TAnimationInstance ----

TAnimationInstance::TAnimationInstance(TAnimationPtr animation, TClockPtr clock)
    : m_animation(std::move(animation)), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = TClock::Create();
        m_clock->Start();
    }
    m_start = m_clock->GetMs();
}

int32_t TAnimationInstance::Now() const {
    return m_clock ? m_clock->GetMs() : 0;
}

int32_t TAnimationInstance::ElapsedMs() const {
    // While paused, the mark replaces the current time, which freezes the result; a mark of 0
    // means not paused.
    return static_cast<int32_t>(Since(m_pauseMark != 0 ? m_pauseMark : Now(), m_start));
}

void TAnimationInstance::Update() {
    const int32_t now = Now();
    // A clock now behind the start restarts the count at zero instead of giving a huge unsigned
    // difference.
    if (now < m_start) m_start = now;
}

float TAnimationInstance::GetSeconds() const {
    return static_cast<float>(Since(m_pauseMark != 0 ? m_pauseMark : Now(), m_start)) / 1000.0f;
}

float TAnimationInstance::GetTime() const {
    const int32_t now = Now();
    if (now < m_start) return 0.0f;
    const float length = m_animation ? m_animation->GetLength() : 0.0f;
    // Held between 0 and the animation's length: 2500 ms into a 2-second animation gives 2.0, and
    // no animation gives 0.
    return std::clamp(static_cast<float>(Since(now, m_start)) / 1000.0f, 0.0f, std::max(length, 0.0f));
}

void TAnimationInstance::SetAnimation(const TAnimationPtr& animation) {
    m_animation = animation;
}

void TAnimationInstance::SetClock(const TClockPtr& clock) {
    m_clock = clock;
}

void TAnimationInstance::Pause(bool pause) {
    const int32_t now = Now();
    if (pause) {
        if (m_pauseMark == 0) m_pauseMark = now;
    } else if (m_pauseMark != 0) {
        // Moves the start on by the length of the pause. Started at 1000, paused at 1500 and
        // resumed at 4000, the start becomes 3500 and the elapsed time is still 500.
        m_start = static_cast<int32_t>(static_cast<uint32_t>(m_start) + Since(now, m_pauseMark));
        m_pauseMark = 0;
    }
}

void TAnimationInstance::Start(float offsetSeconds) {
    const float offset = std::max(offsetSeconds, 0.0f);
    const int32_t now = Now();
    // Offsets past the clock's range wrap as the readings do.
    const double ms = std::min(static_cast<double>(offset) * 1000.0, 4294967295.0);
    m_start = Wrap(static_cast<int64_t>(now) - static_cast<int64_t>(ms));
    // A paused instance stays paused, now frozen at the new offset.
    if (m_pauseMark != 0) m_pauseMark = now;
}

void TAnimationInstance::Stop() {
    m_start = ElapsedMs();
    m_pauseMark = 0;
    m_animation.reset();
}

// ---- T2dAnimationInstance ----

std::shared_ptr<T2dAnimationInstance> T2dAnimationInstance::Create(const TAnimationPtr& animation,
                                                                   const TClockPtr& clock) {
    return std::make_shared<T2dAnimationInstance>(animation, clock);
}

T2dAnimationInstance::T2dAnimationInstance(const TAnimationPtr& animation, const TClockPtr& clock)
    : TAnimationInstance(animation, clock), m_2dAnimation(CastTo2dAnimation(animation)) {
    // The first Step counts only time that passes after this reading.
    m_lastTime = ElapsedMs();
}

int32_t T2dAnimationInstance::GetKeyFrameCount() const {
    return m_2dAnimation ? static_cast<int32_t>(m_2dAnimation->GetKeyFrames().GetCount()) : 0;
}

const T2dKeyFrame& T2dAnimationInstance::GetCurrentKeyFrame() const {
    if (!m_2dAnimation || m_keyFrameIndex < 0 || m_keyFrameIndex >= GetKeyFrameCount()) return kEmptyKeyFrame;
    return m_2dAnimation->GetKeyFrames().At(static_cast<size_t>(m_keyFrameIndex));
}

int32_t T2dAnimationInstance::GetFrame() const {
    return m_keyFrameIndex == -1 ? -1 : GetCurrentKeyFrame().frame;
}

// Hands the texture over once; later calls return null until another switch.
std::shared_ptr<TAnimatedTexture> T2dAnimationInstance::TakePendingTexture() {
    return std::exchange(m_pendingTexture, nullptr);
}

void T2dAnimationInstance::SetAnimation(const TAnimationPtr& animation) {
    m_2dAnimation = CastTo2dAnimation(animation);
    TAnimationInstance::SetAnimation(animation);
}

void T2dAnimationInstance::SetClock(const TClockPtr& clock) {
    // Must be read before the clock is replaced, because it is measured on the old one.
    const float seconds = GetSeconds();
    TAnimationInstance::SetClock(clock);
    Start(seconds);
}

void T2dAnimationInstance::Start(float offsetSeconds) {
    TAnimationInstance::Start(offsetSeconds);
    m_playing = true;
    m_keyFrameIndex = 0;
    m_timeInKeyFrame = 0;
    // The offset counts as already spent, so the next Step covers only time after this call.
    m_lastTime = ElapsedMs();
    if (offsetSeconds != 0.0f) {
        Log("Tarnwick doesn't yet support arbitrary time offsets within an animation; rewinding.");
    }
}

void T2dAnimationInstance::Update() {
    // A keyframe's Lua may drop the last outside reference to this instance.
    std::shared_ptr<TAnimationInstance> keepAlive = weak_from_this().lock();
    // Timelines nested by switches share one step count, so a ring of them cannot start afresh at
    // each level.
    if (m_switchDepth == 0) m_steps = 0;
    Step();
}

void T2dAnimationInstance::CutOff(const char* what) {
    // Logged once per instance, however many updates are cut off.
    if (m_cutOffLogged) return;
    m_cutOffLogged = true;
    const TString name = m_animation ? m_animation->GetName() : TString();
    Log(FormatString("Animation %s: %s in one update; the keyframes stop there until the next update", name,
                     what));
}

void T2dAnimationInstance::Step() {
    TAnimationInstance::Update();
    if (!m_playing) return;
    const int32_t now = ElapsedMs();
    if (now == m_lastTime) return;
    if (m_keyFrameIndex == -1) {
        m_keyFrameIndex = 0;
        m_timeInKeyFrame = 0;
        RunKeyFrameCommand();
    }
    // A clock that went backwards gives a huge unsigned step, so it too is held to the cap.
    int64_t step = std::min<uint32_t>(Since(now, m_lastTime), kMaxStepMs);
    // Crosses each keyframe the step uses up. With 50 ms keyframes, 30 ms already spent and a step
    // of 45, the first takes 20 and the next is left at 25.
    while (GetCurrentKeyFrame().duration <= m_timeInKeyFrame + step) {
        // A jump back among zero-length keyframes never uses up the step, so this count is what
        // ends the loop.
        if (++m_steps > kMaxKeyFrameSteps) {
            CutOff("more than 1000 keyframes stepped");
            m_lastTime = now;
            return;
        }
        const int32_t duration = GetCurrentKeyFrame().duration;
        // Duration -1 pauses the instance and moves on to the next keyframe. The frozen elapsed
        // time then makes later updates return early until Pause(false).
        if (duration == -1) {
            Pause(true);
        } else {
            step -= static_cast<int64_t>(duration) - m_timeInKeyFrame;
        }
        ++m_keyFrameIndex;
        m_timeInKeyFrame = 0;
        const int32_t count = GetKeyFrameCount();
        if (m_keyFrameIndex >= count) {
            // Stays on the last keyframe so its frame remains visible; with no keyframes the index
            // becomes -1, and GetFrame reports no frame.
            m_keyFrameIndex = count - 1;
            m_playing = false;
            return;
        }
        RunKeyFrameCommand();
    }
    m_timeInKeyFrame =
        static_cast<int32_t>(std::min<int64_t>(m_timeInKeyFrame + step, std::numeric_limits<int32_t>::max()));
    m_lastTime = now;
}

void T2dAnimationInstance::RunKeyFrameCommand() {
    // Copies: a switch replaces the timeline that holds the keyframe.
    const int32_t command = GetCurrentKeyFrame().command;
    const TString argument = GetCurrentKeyFrame().argument;
    switch (command) {
        case kKeyFrameJump:
            // Runs on entry, so the jumping keyframe's own duration is not spent. The target's
            // duration is, but its command is not run by the jump.
            m_keyFrameIndex = argument.ToInt();
            break;
        case kKeyFrameSwitch: {
            if (m_switchDepth >= kMaxSwitchDepth) {
                CutOff("more than 8 timeline switches nested");
                return;
            }
            std::shared_ptr<TAnimatedTexture> texture =
                TAnimatedTexture::Get(GetAssetBaseName(argument), false);
            TAnimationPtr timeline = texture ? texture->GetAnimation(GetAssetPartName(argument)) : nullptr;
            if (!timeline) {
                Log(FormatString("Animation switch-to command has invalid target animation %s", argument));
                return;
            }
            m_pendingTexture = texture;
            SetAnimation(timeline);
            // Makes the nested Step enter keyframe 0 and run its command. m_lastTime still holds
            // the earlier reading, so that Step does not return at its equal-time check.
            m_keyFrameIndex = -1;
            ++m_switchDepth;
            Step();
            --m_switchDepth;
            break;
        }
        case kKeyFrameLua:
            // Without a hook the keyframe has no effect beyond its duration and frame.
            if (ScriptHook()) ScriptHook()(argument);
            break;
        default:
            break;
    }
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "game/level_timer.h"

#include "game/screen_image.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

uint32_t Now() {
    return vpGetPlatform()->GetTime();
}

}  // namespace

TWindow* CTimer::ClassId() {
    return new CTimer();
}

CTimer::CTimer() = default;

CTimer::~CTimer() = default;

// Called before Start, so that the tick at the end is not cut short by the hold. 90 seconds become
// an allowance of 90000.
void CTimer::SetTime(int seconds) {
    m_timeAllowance = seconds * 1000;
    m_levelStart = Now();
    RestartHintClock();
    OnTimer();
}

void CTimer::Start() {
    m_pauseStart = static_cast<int32_t>(Now());
    m_paused = true;
}

// m_pauseStart is left standing, as the next tick needs it to work out how long the hold lasted.
void CTimer::ClearPaused() {
    m_paused = false;
}

// Unlike Start this leaves m_paused alone, so the next tick can end the pause.
void CTimer::Pause() {
    m_pauseStart = static_cast<int32_t>(Now());
    ShowPauseOverlay();
}

void CTimer::RestartHintClock() {
    m_hintClockStart = Now();
}

bool CTimer::HintReady() {
    // The unsigned difference stays right when the platform time wraps round.
    return Now() - m_hintClockStart > m_hintPeriod;
}

void CTimer::GrowHintPeriod() {
    if (m_hintPeriod == kLongestHintPeriod) return;
    // Starting one step short, at 15000, lets the addition below arrive at 20000. The steps must
    // land exactly on the longest period, because the test above is for equality.
    if (m_hintPeriod == 0) m_hintPeriod = kFirstHintPeriod - kHintPeriodStep;
    m_hintPeriod += kHintPeriodStep;
}

void CTimer::StampFind() {
    m_findStamp = Now();
}

bool CTimer::OnTimer() {
    RemovePauseOverlay();
    if (m_paused) return true;
    const uint32_t now = Now();
    if (m_findStamp != 0 && now - m_findStamp >= kIdleTime) m_findStamp = 0;
    // A hold from 5000 to 12000 adds 7000 to the allowance. Setting m_pauseStart to -1 keeps later
    // ticks from adding it again.
    if (m_pauseStart > 0) {
        // The held or paused time does not count against the level, and the player starts afresh.
        m_timeAllowance += static_cast<int32_t>(now - static_cast<uint32_t>(m_pauseStart));
        m_findStamp = now;
        m_hintClockStart = now;
        m_pauseStart = -1;
    }
    return true;
}

void CTimer::RemovePauseOverlay() {
    DestroyScreenImage(m_pauseOverlay);
    m_pauseTexture.reset();
}

void CTimer::ShowPauseOverlay() {
    vpWindowPtr parent = GetParent();
    if (!parent->GetWindow()) return;
    // A second pause before the next tick replaces the overlay instead of stacking another.
    RemovePauseOverlay();
    // Four by three black pixels stretched over the screen.
    m_pauseTexture = vpGetEngineFactory()->CreateTexture(4, 3);
    std::shared_ptr<vpIImage> overlay = CreateScreenImage(m_pauseTexture, 256.0f);
    FillPauseOverlay();
    overlay->SetAlpha(0.78125f);
    m_pauseOverlay = overlay;
    parent->AddChild(std::make_shared<vpCWindowKV>(overlay->GetWindow()));
}

void CTimer::FillPauseOverlay() {
    // The device reset hook also calls this when no pause is shown, and then there is no texture.
    if (!m_pauseTexture) return;
    vpCColour32KV pixels;
    vpCColour32KV* writer = &pixels;
    int pitch = 0;
    if (!m_pauseTexture->Lock(&writer, &pitch)) return;
    const vpCColour32KV black(0, 0, 0, 255);
    for (int i = 0; i < 4 * 3; ++i) {
        pixels = black;
        ++pixels;
    }
    m_pauseTexture->Unlock();
}

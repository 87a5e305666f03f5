// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/string.h"
#include "engine/ui/window.h"
#include "game/vp/widgets.h"

// The window "Fade": fades the screen to black or back over 60 ticks of 16 ms, a full-screen picture
// ("backgrounds/credits", drawn by the window itself) whose opacity follows the fade while the master
// volume goes the other way (unless the player's sound is off). At its end it pops the modal window
// "fadeDialog" it lives in; a fade to black stops every sound and, with a target level script, starts that
// level in a new modal window "GameModalWindow" and stores it as the player's continue point. The callers
// find it as "fadeLogic". Main thread only.
class CFade : public QN50::TWindow {
public:
    static constexpr int kTickMs = 16;
    static constexpr float kOpaque = 256.0f;
    // A full fade lasts 950 ms.
    static constexpr float kStep = kOpaque / (950.0f / kTickMs);

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CFade, QN50::TWindow, ClassId);

    CFade();
    ~CFade() override;

    // Takes the keyboard focus of its modal and starts a fade to black without target.
    void Init(const QN50::TWindowStyle& style) override;
    void Draw() override;
    // One step of the fade.
    bool OnTimer() override;

    // From clear to black; the target (empty for none) starts when the screen is black.
    void Start(QN50::TString target);
    // From black to clear.
    void StartFadeIn();

    float GetAlpha() const { return m_alpha; }
    bool IsFadingIn() const { return m_fadingIn; }
    const QN50::TString& GetTarget() const { return m_target; }

private:
    void StartNextLevel();
    void SaveContinuePoint(bool ran);

    QN50::TString m_target;
    std::shared_ptr<vpIImage> m_image;
    float m_alpha = 0.0f;
    bool m_fadingIn = true;
};

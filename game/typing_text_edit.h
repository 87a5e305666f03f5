// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/random.h"
#include "engine/base/string.h"
#include "engine/ui/asset_map.h"
#include "engine/ui/widgets/text_edit.h"

// The game's "TextEdit": the engine's edit with a typewriter click for every accepted character (one of
// four sounds, drawn by a default-seeded generator so the order repeats), an optional placeholder
// ("clearinitial") cleared at the first click or keystroke, and an optional partner window
// ("enablewindow", searched in the edit's modal) shown and enabled only while the field holds text.
// Main thread only.
class TCustomTextEdit : public QN50::TTextEdit {
public:
    static constexpr int kTypingSounds = 4;
    static constexpr const char* kTypingSound = "audio/sfx/sfx_typing_%02d.ogg?group=0";

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TCustomTextEdit, QN50::TTextEdit, ClassId);

    TCustomTextEdit();

    void Init(const QN50::TWindowStyle& style) override;
    bool OnLButtonUp(QN50::TPoint point) override;
    bool OnEditEvent(int32_t kind, uint32_t character) override;

protected:
    // Plays the typing sound of that name once.
    virtual void PlayTypingSound(const QN50::TString& name);

private:
    // Shows or hides the partner for the text length after the pending change.
    void UpdateEnableWindow(int pendingChange);
    void ClearPlaceholder();

    QN50::TAssetMap m_sounds;
    QN50::TRandom m_random;
    bool m_initialHandled = true;
    QN50::TString m_partner;
};

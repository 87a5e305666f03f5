// SPDX-License-Identifier: MIT
#include "game/typing_text_edit.h"

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/sound/sound.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"
#include "game/menu_windows.h"

using namespace QN50;

namespace {

// Adds typing sounds, a one-time placeholder and a partner window to the engine's text edit. Init
// reads both options from the style; clicks and edit events first clear a pending placeholder and
// then go on to the engine's edit. Sounds and partner updates follow only events which that edit
// accepted.
constexpr uint32_t kBackspace = 8;

}  // namespace

TWindow* TCustomTextEdit::ClassId() {
    return new TCustomTextEdit();
}

TCustomTextEdit::TCustomTextEdit() {
    // Loads the sounds under the same formatted names that OnEditEvent asks for later, such as
    // "audio/sfx/sfx_typing_01.ogg?group=0" for 1.
    for (int n = 1; n <= kTypingSounds; ++n) m_sounds.AddAsset(FormatString(kTypingSound, n), nullptr, false);
}

void TCustomTextEdit::Init(const TWindowStyle& style) {
    // Without "clearinitial" the placeholder counts as handled from the start, so preset text is
    // kept.
    m_initialHandled = !style.GetBool("clearinitial", false);
    m_partner = style.GetString("enablewindow", TString());
    TTextEdit::Init(style);
}

void TCustomTextEdit::ClearPlaceholder() {
    m_initialHandled = true;
    SetLabel(TString());
}

bool TCustomTextEdit::OnLButtonUp(TPoint point) {
    if (!m_initialHandled) {
        ClearPlaceholder();
        // The click that clears the placeholder is used up and does not reach the engine's edit.
        return true;
    }
    return TTextEdit::OnLButtonUp(point);
}

bool TCustomTextEdit::OnEditEvent(int32_t kind, uint32_t character) {
    if (!m_initialHandled) {
        ClearPlaceholder();
        // The field is empty now: a deletion or cursor move would act on the text it no longer holds.
        if (kind != kInsert) return false;
    }
    if (!TTextEdit::OnEditEvent(kind, character)) return false;
    if (kind == kInsert) {
        PlayTypingSound(FormatString(kTypingSound, m_random.RangeInt(1, kTypingSounds)));
        UpdateEnableWindow(+1);
    } else if (kind == kMove && character == kBackspace) {
        UpdateEnableWindow(-1);
    }
    return true;
}

void TCustomTextEdit::PlayTypingSound(const TString& name) {
    if (std::shared_ptr<TSound> sound = m_sounds.GetSound(name)) sound->Play(false, 0.0f);
}

void TCustomTextEdit::UpdateEnableWindow(int pendingChange) {
    if (m_partner.IsEmpty()) return;
    TModalWindow* modal = GetParentModal();
    // A partner missing from the modal is passed over quietly.
    if (!modal || !modal->FindChild(m_partner, -1)) return;
    ShowNamedChild(modal, m_partner.CStr(), kEnabled | kVisible, GetLabel().Length() + pendingChange > 0);
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

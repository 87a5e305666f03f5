// SPDX-License-Identifier: MIT
#include "engine/ui/modal_window.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/ui/message.h"
#include "engine/ui/window_list.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"

namespace QN50 {

namespace {

// Handles what a modal does with keys, clicks, focus and messages on behalf of the windows inside
// it. A key press is matched against the hot keys first, and a match suppresses the character that
// follows; Enter and Escape arrive as characters and search the descendants for a button with the
// matching role. Focus given to the modal is passed on to its focus window. Most paths go through
// the window manager and do nothing, or report the input as unhandled, when there is none.
constexpr uint32_t kEnter = 13;
constexpr uint32_t kEscape = 27;

// Finds the default and cancel buttons among the descendants, depth first; a child list's walk stops
// at the button that completes the pair.
class FindDefault : public TWindowSpider {
public:
    bool Visit(TWindow* child) override {
        // An inactive button cannot take a role, but its children are still searched. Of several
        // active buttons with one role, a later one replaces an earlier one.
        if (auto* button = dynamic_cast<TPressable*>(child); button && child->IsActive()) {
            const bool isDefault = child->GetFlags() & TPressable::kDefaultRole;
            const bool isCancel = child->GetFlags() & TPressable::kCancelRole;
            if (isDefault) defaultButton = button;
            if (isCancel) cancelButton = button;
            if ((isDefault || isCancel) && defaultButton && cancelButton) return false;
        }
        child->VisitChildren(*this, false);
        return true;
    }
    TPressable* defaultButton = nullptr;
    TPressable* cancelButton = nullptr;
};

bool StartsWith(const TString& text, const TString& prefix) {
    return text.Find(prefix, 0, kSearchAnchored) == 0;
}

TString UpperSingleCharacter(TString key) {
    if (key.Length() == 1 && key.CharAt(0) >= 'a' && key.CharAt(0) <= 'z') {
        // For "b" this gives 98 - 97 + 65 = 66, "B". Longer key names are returned unchanged.
        return TString(key.CharAt(0) - 'a' + 'A');
    }
    return key;
}

}  // namespace

TModalWindow::TModalWindow() : m_clock(TClock::Create()) {
    AddConstructionFlags(kModal);
}

TModalWindow::~TModalWindow() {
    // Without a window manager there is no queue to take the message, so none is created.
    if (TWindowManager* manager = TWindowManager::Get()) {
        manager->PostMessage(new TMessage(kModalClosed, GetIdString(), 0));
    }
}

bool TModalWindow::Activate() {
    m_clock->Start();
    return true;
}

void TModalWindow::PostChildrenInit(const TWindowStyle& style) {
    // Fitting comes first, so the base class step already sees the final size.
    FitToChildren();
    TWindow::PostChildrenInit(style);
}

bool TModalWindow::OnMessage(TMessage* message) {
    TWindowManager* manager = TWindowManager::Get();
    if (message->GetType() == kCloseWindow) {
        // A close request without a name is left unhandled here.
        if (message->GetName().IsEmpty()) return false;
        if (manager) manager->DoPopModal(message->GetName());
        return true;
    }
    static const TString kUrlPrefix("http=");
    if (!StartsWith(message->GetName(), kUrlPrefix)) return false;
    const TString url = message->GetName().Substr(kUrlPrefix.Length());
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    // An empty address or a missing platform opens nothing, yet the message still counts as
    // handled.
    if (url.NotEmpty() && platform) platform->OpenUrl(url);
    return true;
}

bool TModalWindow::OnLButtonDown(TPoint) {
    TWindowManager* manager = TWindowManager::Get();
    // When the focus is already in place the click is reported as unhandled.
    if (!manager || !m_focusWindow || manager->GetFocus() == m_focusWindow) return false;
    manager->SetFocus(m_focusWindow);
    return true;
}

bool TModalWindow::OnChar(const TString& character) {
    // Text that is not exactly one character gives 0, which matches neither key.
    const uint32_t code = character.Length() == 1 ? character.CharAt(0) : 0;
    if (code != kEnter && code != kEscape) return false;
    FindDefault finder;
    VisitChildren(finder, false);
    TPressable* button = code == kEnter ? finder.defaultButton : finder.cancelButton;
    if (button && button->Press()) return true;

    TWindowManager* manager = TWindowManager::Get();
    TWindow* from = manager && manager->GetFocus() ? manager->GetFocus() : this;
    from->SendMessage(new TMessage(kDefaultAction, TString(), 0));
    return true;
}

bool TModalWindow::OnKeyDown(int8_t key, int32_t modifiers) {
    TWindowManager* manager = TWindowManager::Get();
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    if (!platform) return false;
    const TString keyName = platform->GetKeyName(key);
    TString text;
    // The bits are those of EModifier, and the prefixes are added in the order NormalizeKeyText
    // produces. For a key named "S" with modifiers 2, the lookup tries "ctrl-S" and then "@S".
    if (modifiers & 0x1) text += "shift-";
    if (modifiers & 0x2) text += "ctrl-";
    if (modifiers & 0x4) text += "alt-";
    text += keyName;

    TString button = FindHotKey(text);
    // A binding made with "@" ignores the modifiers.
    if (button.IsEmpty()) button = FindHotKey(TString("@") + keyName);
    if (button.IsEmpty()) return false;
    PressHotKeyButton(button);
    // The key press is also followed by a character event; without this, a hot key on Enter would
    // reach OnChar as well and press the default button.
    manager->SetSwallowNextChar(true);
    return true;
}

void TModalWindow::OnSetFocus(TWindow*) {
    TWindowManager* manager = TWindowManager::Get();
    // The test against this keeps the modal from handing the focus to itself over and over.
    if (manager && m_focusWindow && m_focusWindow != this) manager->SetFocus(m_focusWindow);
}

void TModalWindow::SetHotKey(const TString& keyText, const TString& buttonName) {
    // Storing and looking up both normalise, so "control-x" and "ctrl-X" name the same entry.
    const TString key = NormalizeKeyText(keyText);
    if (buttonName.IsEmpty()) {
        m_hotKeys.erase(key);
    } else {
        m_hotKeys[key] = buttonName;
    }
}

TString TModalWindow::FindHotKey(const TString& keyText) const {
    auto found = m_hotKeys.find(NormalizeKeyText(keyText));
    return found == m_hotKeys.end() ? TString() : found->second;
}

void TModalWindow::PressHotKeyButton(const TString& buttonName) {
    // The cast gives null both for a missing child and for a child that cannot be pressed, so both
    // are logged.
    if (auto* button = dynamic_cast<TPressable*>(FindChild(buttonName, -1))) {
        button->Press();
    } else {
        Log(FormatString("ERROR: Hot key button not found. Button:'%s'", buttonName));
    }
}

TString TModalWindow::NormalizeKeyText(const TString& text) {
    // A lone "@" is an ordinary key, not the prefix that ignores modifiers.
    if (text.Length() > 1 && text.CharAt(0) == '@')
        return TString("@") + UpperSingleCharacter(text.Substr(1));

    TString modifiers;
    if (text.Find("shift-") >= 0) modifiers += "shift-";
    if (text.Find("ctrl-") >= 0 || text.Find("control-") >= 0) modifiers += "ctrl-";
    if (text.Find("alt-") >= 0) modifiers += "alt-";

    static const TString kPrefixes[] = {"shift-", "ctrl-", "control-", "alt-"};
    TString key = text;
    // Prefixes may come in any order, so passes repeat until one strips nothing. "ctrl-shift-a"
    // loses "ctrl-" in the first pass and "shift-" in the second; the key "a" then gives
    // "shift-ctrl-A".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const TString& prefix : kPrefixes) {
            // The length test leaves at least one character as the key: "ctrl--" yields the key
            // "-".
            if (key.Length() > prefix.Length() && StartsWith(key, prefix)) {
                key = key.Substr(prefix.Length());
                stripped = true;
            }
        }
    }
    return modifiers + UpperSingleCharacter(key);
}

// ---- Mouse-over list, covering children and focus ----

void TModalWindow::AddMouseOver(TWindow* window) {
    // Null and repeated windows are ignored, so one removal is enough to take a window out.
    if (window && !ListContains(m_mouseOver, window)) m_mouseOver.PushBack(window);
}

void TModalWindow::RemoveMouseOver(TWindow* window) {
    if (ListRemove(m_mouseOver, window)) m_mouseOverChanged = true;
}

bool TModalWindow::IsMouseOver(TWindow* window) const {
    return ListContains(m_mouseOver, window);
}

bool TModalWindow::TakeMouseOverChanged() {
    const bool changed = m_mouseOverChanged;
    m_mouseOverChanged = false;
    return changed;
}

void TModalWindow::SetCoveringChild(TWindow* child, bool covers) {
    if (covers) {
        m_covering.insert(child);
    } else {
        m_covering.erase(child);
    }
    // The flag falls only when the last covering child is gone. The set holds a child once however
    // often it reports, so a single uncover undoes repeated covers.
    const uint32_t flags = m_covering.empty() ? GetFlags() & ~kCovering : GetFlags() | kCovering;
    if (flags != GetFlags()) SetFlags(flags);
}

void TModalWindow::SetFocusWindow(TWindow* window) {
    // Stored before the focus moves, so an OnSetFocus call on the modal already finds the new
    // window. The pointer is not owned.
    m_focusWindow = window;
    TWindowManager* manager = TWindowManager::Get();
    if (window && manager && manager->GetFocus() == this) manager->SetFocus(window);
}

}  // namespace QN50

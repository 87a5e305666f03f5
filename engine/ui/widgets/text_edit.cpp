// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/text_edit.h"

#include <algorithm>

#include "engine/ui/text/font.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/widget_support.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

// Keeps an editable string and shows it through the text layout with a blinking cursor, masking
// and escaped markup. Keys and characters change m_text, m_typed and m_cursor together, and
// RefreshDisplay then rebuilds the shown text from them. OnEditEvent is asked before characters
// are inserted, the cursor moves or a paste is taken, and it is told of refusals. Edits in one
// modal share a group through which Tab moves the focus. JoinGroup is tried from several entry
// points because the modal may not be there at first.
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kTabChar = 9;
constexpr uint32_t kEnterChar = 13;
constexpr uint32_t kEscapeChar = 27;
constexpr int32_t kRefreshMs = 200;
constexpr int32_t kCtrl = 0x2;
constexpr int32_t kAlt = 0x4;
constexpr int32_t kExtended = 0x8;

// Finds the first other text edit inside a modal: depth first, each child list from its first entry.
class TextSpider : public TWindowSpider {
public:
    explicit TextSpider(const TTextEdit* self) : m_self(self) {}
    // Returning false ends the walk. Children are visited by hand from here, and the last line
    // passes a find in a deeper level up, so the outer levels stop too.
    bool Visit(TWindow* child) override {
        if (auto* edit = WindowCast<TTextEdit>(child); edit && edit != m_self) {
            found = edit;
            return false;
        }
        child->VisitChildren(*this, false);
        return found == nullptr;
    }
    TTextEdit* found = nullptr;

private:
    const TTextEdit* m_self;
};

bool IsAscii(const TString& text) {
    for (int32_t i = 0; i < text.Length(); ++i) {
        if (text.CharAt(i) > 127) return false;
    }
    return true;
}

bool Contains(const TString& characters, uint32_t c) {
    for (int32_t i = 0; i < characters.Length(); ++i) {
        if (characters.CharAt(i) == c) return true;
    }
    return false;
}

}  // namespace

TWindow* TTextEdit::Create() {
    return new TTextEdit();
}

TTextEdit::TTextEdit() : TText(false), m_clock(TClock::Create()) {
    AddConstructionFlags(kFocusable);
    m_clock->Reset();
    m_clock->Start();
}

// The group holds plain pointers and outlives this edit while others share it, so the edit has to
// take itself out.
TTextEdit::~TTextEdit() {
    if (m_group) m_group->erase(std::remove(m_group->begin(), m_group->end(), this), m_group->end());
    DetachTimerTask();
}

// Does nothing once a group is set, and without a modal leaves things for a later call; the
// refresh timer therefore starts once, on joining. The first edit makes the group {A}; a second
// one that finds A joins it as {A, B}. Joining order is the Tab order.
void TTextEdit::JoinGroup() {
    if (m_group) return;
    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    StartTimer(kRefreshMs, 1);
    TextSpider spider(this);
    modal->VisitChildren(spider, false);
    if (spider.found && spider.found->m_group) {
        m_group = spider.found->m_group;
        m_group->push_back(this);
    } else {
        m_group = std::make_shared<TGroup>(TGroup{this});
    }
}

std::vector<TTextEdit*> TTextEdit::GetGroup() const {
    return m_group ? *m_group : std::vector<TTextEdit*>();
}

bool TTextEdit::Activate() {
    JoinGroup();
    return TText::Activate();
}

void TTextEdit::Init(const TWindowStyle& style) {
    JoinGroup();
    const bool password = style.GetBool("password", false);
    const int32_t length = style.GetInt("length", 10);
    const TString ignore = style.GetString("ignore", TString());
    SetUtf8(style.GetBool("utf8", true));
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    // The contents are not a string-table key, so translation is off while the base reads the
    // label. The earlier setting is put back afterwards, since the switch belongs to the script
    // that other windows use too.
    const bool translate = script ? script->SetLabelTranslation(false) : false;
    // Set before the base creates the text, so a password label is masked from its first display.
    if (password) SetPassword(true);
    TText::Init(style);
    if (script) script->SetLabelTranslation(translate);
    // Stored after the label, which Assign takes at full length; the limit applies to later typing
    // and pasting.
    m_lengthLimit = length;
    m_ignore = ignore;
}

void TTextEdit::Draw() {
    JoinGroup();
    TText::Draw();
}

bool TTextEdit::OnTimer() {
    // The tick drives the blinking; between changes of the cursor's phase the rebuilt text is the
    // same and SetLayoutText drops it.
    RefreshDisplay();
    return true;
}

void TTextEdit::SetPassword(bool password) {
    m_password = password;
    RefreshDisplay();
}

void TTextEdit::SetLabel(const TString& text) {
    Assign(text, false);
}

void TTextEdit::SetPlainText(const TString& text) {
    Assign(text, true);
}

// m_typed holds one flag for each character of m_text, and each edit must keep both the same
// length. Text from SetLabel is flagged false, so its markup works; text from SetPlainText is
// flagged true and shown literally.
void TTextEdit::Assign(const TString& text, bool typed) {
    m_text = text;
    m_typed.assign(static_cast<size_t>(m_text.Length()), typed);
    m_cursor = m_text.Length();
    RefreshDisplay();
}

TString TTextEdit::GetLabel() {
    return m_text;
}

bool TTextEdit::HasFocus() const {
    TWindowManager* manager = TWindowManager::Get();
    return manager && manager->GetFocus() == this;
}

void TTextEdit::RefreshDisplay() {
    bool withCursor = false;
    if (HasFocus()) {
        const bool cursorShown = m_clock->GetTime() % kBlinkPeriod > kBlinkOff;
        if (cursorShown != m_cursorShown) {
            m_cursorShown = cursorShown;
            // SetLayoutText asks for no redraw when the old text was empty, so the cursor's first
            // appearance in an empty edit depends on this call.
            if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
        }
        withCursor = m_cursorShown && m_editable;
    }
    const int32_t length = m_text.Length();
    const int32_t cursor = std::clamp(m_cursor, 0, length);
    TString shown;
    // Runs one step past the last character so that a cursor at the end is shown too: "ab" with
    // the cursor at 1 becomes "a<cursor>b", at 2 "ab<cursor>".
    for (int32_t i = 0; i <= length; ++i) {
        if (withCursor && i == cursor) shown += "<cursor>";
        if (i == length) break;
        const uint32_t c = m_text.CharAt(i);
        if (m_password) {
            shown += "*";
            continue;
        }
        // What the user typed is text: a "<" or a backslash of theirs must not start markup.
        if (m_typed[static_cast<size_t>(i)] && (c == '<' || c == '\\')) shown += "\\";
        shown += TString(c);
    }
    SetLayoutText(shown);
}

// A character counts as available if either the layout's font or the default font file has it; a
// negative glyph index means not found.
bool TTextEdit::HasGlyph(uint32_t character) const {
    TFontCache& fonts = TFontCache::Instance();
    const TTextLayout* layout = GetTextLayout();
    const TFont* font = fonts.Get(layout ? layout->GetFontName() : TString(TFontCache::kDefaultName));
    if (font && font->FindGlyph(character) >= 0) return true;
    const TFont* fallback = fonts.Get(TFontCache::kDefaultFile);
    return fallback && fallback->FindGlyph(character) >= 0;
}

// Returns whether the edit may go ahead. With a limit of 10 the eleventh character is refused, as
// is one without a glyph, and the refusal is raised as an event of its own. Enter and Tab get
// false here, which leaves them unhandled.
bool TTextEdit::OnEditEvent(int32_t kind, uint32_t character) {
    switch (kind) {
        case kInsert:
            if (m_text.Length() < m_lengthLimit && HasGlyph(character)) return true;
            OnEditEvent(kRefused, character);
            return false;
        case kMove:
        case kPaste:
            return true;
        default:
            return false;
    }
}

void TTextEdit::FocusNextInGroup() {
    TWindowManager* manager = TWindowManager::Get();
    if (!m_group || !manager) return;
    const TGroup& group = *m_group;
    const auto self = std::find(group.begin(), group.end(), this);
    if (self == group.end()) return;
    const size_t at = static_cast<size_t>(self - group.begin());
    // Starts after this edit and wraps round: from index 2 of 3 it tries 0, 1 and then 2 itself.
    // Inactive edits are passed over.
    for (size_t step = 1; step <= group.size(); ++step) {
        TTextEdit* next = group[(at + step) % group.size()];
        if (next->IsActive()) {
            manager->SetFocus(next);
            return;
        }
    }
}

bool TTextEdit::OnChar(const TString& character) {
    if (!m_editable || character.IsEmpty()) return false;
    const uint32_t c = character.CharAt(0);
    bool handled = false;
    if (c == kEscapeChar) {
        return false;
    } else if (c == kEnterChar) {
        handled = OnEditEvent(kEnter, c);
    } else if (c == kTabChar) {
        handled = OnEditEvent(kTab, c);
        if (!handled) FocusNextInGroup();
    } else if (c == kBackspace) {
        if (m_cursor == 0) {
            handled = OnEditEvent(kRefused, c);
        } else if (OnEditEvent(kMove, c)) {
            m_text.Erase(m_cursor - 1, 1);
            // The flag goes with its character, before the cursor moves; otherwise the later flags
            // would belong to the wrong characters.
            m_typed.erase(m_typed.begin() + (m_cursor - 1));
            --m_cursor;
            RefreshDisplay();
            handled = true;
        }
    } else if (c > 31) {
        // Without UTF-8 a character above 127 is left unhandled, except in a password, which shows
        // just asterisks.
        if (c > 127 && !m_utf8 && !m_password) return false;
        // An ignored character is swallowed: it counts as handled but leaves the text alone.
        if (Contains(m_ignore, c)) {
            handled = true;
        } else if (OnEditEvent(kInsert, c)) {
            m_text.Insert(m_cursor, TString(c));
            m_typed.insert(m_typed.begin() + m_cursor, true);
            ++m_cursor;
            RefreshDisplay();
            handled = true;
        }
    } else {
        handled = true;
    }
    if (handled) PostWindowMessage(kTextEditChanged, GetName());
    return handled;
}

bool TTextEdit::OnKeyDown(int8_t key, int32_t modifiers) {
    JoinGroup();
    if (key == kKeyLeft || key == kKeyRight) {
        const bool left = key == kKeyLeft;
        // At either end the arrow key is refused yet still reported as handled.
        if (left ? m_cursor == 0 : m_cursor >= m_text.Length()) {
            OnEditEvent(kRefused, static_cast<uint32_t>(key));
            return true;
        }
        if (OnEditEvent(kMove, static_cast<uint32_t>(key))) {
            m_cursor += left ? -1 : 1;
            RefreshDisplay();
            return true;
        }
    } else if (key == kKeyDelete) {
        if (m_cursor >= m_text.Length()) {
            OnEditEvent(kRefused, static_cast<uint32_t>(key));
            return true;
        }
        m_text.Erase(m_cursor, 1);
        m_typed.erase(m_typed.begin() + m_cursor);
        RefreshDisplay();
        return true;
    } else if (key > 'Z') {
        return false;
    } else if ((key == 'V' && (modifiers & kCtrl)) || key == kKeyPaste) {
        if (OnEditEvent(kPaste, 0)) {
            TWindowManager* manager = TWindowManager::Get();
            TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
            TString pasted = platform ? platform->GetClipboardText() : TString();
            // An empty clipboard, or non-ASCII text in an edit without UTF-8, leaves the present
            // contents untouched. Otherwise the paste replaces the whole text, not just the part
            // at the cursor.
            if (pasted.NotEmpty() && (m_utf8 || IsAscii(pasted))) {
                // Cut to the limit first and filtered after: with a limit of 5, "ab", a line break
                // and "cdef" is cut after "d" and ends as "abcd". A negative limit counts as 0.
                pasted = pasted.Substr(0, std::max(m_lengthLimit, 0));
                // Goes backwards so that erasing a character does not shift those still to be
                // checked.
                for (int32_t i = pasted.Length(); i-- > 0;) {
                    const uint32_t c = pasted.CharAt(i);
                    if (c <= 31 || Contains(m_ignore, c)) pasted.Erase(i, 1);
                }
                m_text = TString();
                m_cursor = 0;
                if (pasted.NotEmpty()) {
                    // One insert event covers the whole paste, and its answer is not used.
                    OnEditEvent(kInsert, ' ');
                    m_text = pasted;
                    m_cursor = m_text.Length();
                }
                m_typed.assign(static_cast<size_t>(m_text.Length()), true);
                RefreshDisplay();
            }
            return true;
        }
    }
    // Plain keys are claimed here although their text arrives through OnChar; combinations with
    // one of these modifiers are left to others.
    return !(modifiers & (kCtrl | kAlt | kExtended));
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/clock.h"
#include "engine/ui/widgets/text.h"

namespace QN50 {

// A one-line text editor ("TextEdit"): the edited text with a cursor shown blinking through the "<cursor>"
// markup tag, a length limit, ignored characters, password display, Tab between the edits of a modal and
// clipboard paste. Each change posts kTextEditChanged named with the edit's name. OnEditEvent is the hook
// a game class overrides to decide (and, for instance, to play sounds).
class TTextEdit : public TText {
public:
    // Kinds of OnEditEvent.
    enum EEditEvent : int32_t {
        kInsert = 0,   // a printable character is about to be inserted
        kMove = 1,     // a cursor move or a Backspace deletion is about to happen
        kEnter = 2,    // Enter was typed
        kTab = 3,      // Tab was typed
        kPaste = 4,    // a paste is about to happen
        kRefused = 5,  // nothing can be done (cursor at an end, character refused)
    };
    // Engine key codes the edit reads.
    static constexpr int8_t kKeyLeft = -126;
    static constexpr int8_t kKeyRight = -125;
    static constexpr int8_t kKeyPaste = -124;
    static constexpr int8_t kKeyDelete = -1;
    // The blink period and the part of it without cursor, in milliseconds.
    static constexpr uint32_t kBlinkPeriod = 800;
    static constexpr uint32_t kBlinkOff = 400;

    QN_CLASS_IDENTITY_BY(TTextEdit, TText, Create);
    // The creator of a new edit; the class token of "TextEdit".
    static TWindow* Create();

    TTextEdit();
    // Leaves the group, detaches the timer.
    ~TTextEdit() override;
    bool Activate() override;
    // Keys "password", "length", "ignore", "utf8", and those of the text window; the label is the initial
    // text, untranslated.
    void Init(const TWindowStyle& style) override;
    void Draw() override;
    // Refreshes the display (the blink).
    bool OnTimer() override;
    bool OnChar(const TString& character) override;
    bool OnKeyDown(int8_t key, int32_t modifiers) override;
    // Sets and returns the edited text (the cursor goes to its end).
    void SetLabel(const TString& text) override;
    TString GetLabel() override;
    // Sets the edited text as plain text, shown as typed text is (a name given to the edit to change).
    void SetPlainText(const TString& text);

    // The editing decisions: see EEditEvent. The default allows moves and pastes, refuses Enter and Tab,
    // and allows an insertion while the text is shorter than the limit and the character has a glyph.
    virtual bool OnEditEvent(int32_t kind, uint32_t character);

    void SetUtf8(bool utf8) { m_utf8 = utf8; }
    void SetPassword(bool password);
    void SetIgnore(const TString& characters) { m_ignore = characters; }
    void SetLengthLimit(int32_t limit) { m_lengthLimit = limit; }
    int32_t GetLengthLimit() const { return m_lengthLimit; }
    void SetEditable(bool editable) { m_editable = editable; }
    int32_t GetCursor() const { return m_cursor; }
    // On the first call inside a modal: starts the 200 ms refresh timer and joins the group of the first
    // other edit of the modal (or starts one).
    void JoinGroup();
    // The edits of this one's group in joining order (empty before it joined).
    std::vector<TTextEdit*> GetGroup() const;
    // What the layout shows now: the text (or asterisks), with "<cursor>" in the cursor phase. Typed and
    // pasted characters show as themselves (a "<" or a backslash escaped); the label set by the
    // description or by SetLabel keeps its markup.
    void RefreshDisplay();

private:
    // The edited text, every character marked typed or not, the cursor at its end.
    void Assign(const TString& text, bool typed);
    using TGroup = std::vector<TTextEdit*>;
    bool HasFocus() const;
    void FocusNextInGroup();
    bool HasGlyph(uint32_t character) const;

    int32_t m_lengthLimit = 10;
    std::shared_ptr<TGroup> m_group;
    TString m_text;
    // One entry per character of m_text: true where the user typed or pasted it (plain text), false where it
    // came with the label (markup).
    std::vector<bool> m_typed;
    int32_t m_cursor = 0;
    bool m_editable = true;
    bool m_utf8 = false;
    bool m_password = false;
    bool m_cursorShown = false;
    TString m_ignore;
    TClockPtr m_clock;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
// Text windows (labels, fonts, links) and text edits (typing, limits, ignored characters, passwords,
// pasting, Tab between edits, the cursor's blink, keys left to the hot keys).
#include "engine/ui/widgets/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/widgets/button.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/widgets/text_edit.h"
#include "engine/ui/text/text_layout.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

using namespace QN50;

namespace {

// Records the editing decisions it is asked for.
class TRecordingEdit : public TTextEdit {
public:
    // Notes the kind before the base class decides, so an attempt that is then turned down shows
    // up as two entries.
    bool OnEditEvent(int32_t kind, uint32_t character) override {
        kinds.push_back(kind);
        return TTextEdit::OnEditEvent(kind, character);
    }
    // In the order asked, repeats included; it grows until a test clears it.
    std::vector<int32_t> kinds;
};

class Texts : public qntest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // In each row the first cell is the key and the second the text shown for it. The file has
        // to exist before the folder scan below, and the scan has to run before the table is
        // loaded by name.
        Write("assets/strings.xml",
              "<Workbook><Worksheet><Table>\n"
              "<Row><Cell><Data>GREETING</Data></Cell><Cell><Data>Hello there</Data></Cell></Row>\n"
              "</Table></Worksheet></Workbook>\n");
        QN50::ScanFolder("assets", "");
        ASSERT_TRUE(m_strings.Load("strings.xml"));
        // The platform holds a plain pointer to the fixture's table; it stays null when loading
        // fails, because the assertion above returns first.
        m_widgetPlatform.strings = &m_strings;
    }
    TText* Text(const std::string& table) { return Describe(new TText(false), table); }
    TRecordingEdit* Edit(const std::string& table) { return Describe(new TRecordingEdit(), table); }
    void Type(const std::string& text) {
        // The unsigned type keeps bytes above 127 from turning into negative codes. The events
        // carry no useful position, so an edit must have the focus first.
        for (unsigned char c : text) Send(kEventChar, 0, 0, c);
    }
    TStringTable m_strings;
    // The text handed to the layout, which can differ from GetLabel: it holds the asterisks of a
    // password and the cursor mark.
    static std::string Shown(TText* text) { return text->GetTextLayout()->GetText().CStr(); }
    // Counts the messages of type 7 since the last call and empties the script's queue, so a call
    // whose result is ignored serves as a reset.
    size_t ChangeMessages() {
        m_manager->DispatchQueuedMessages();
        size_t count = 0;
        // The space in the prefix keeps types such as 70 out of the count.
        for (const std::string& line : ScriptMessages()) count += line.rfind("7 ", 0) == 0;
        RunLua("gMessageQueue = {}");
        return count;
    }
};

TEST_F(Texts, LabelsAreTranslatedUnlessLiteral) {
    m_manager->SetLabelTranslation(true);
    // A leading # is dropped and the rest is taken literally, a key found in the table is replaced
    // by its text, and numbers and the empty label stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"#Hello", "Hello"},
        {"12.50", "12.50"},
        {"GREETING", "Hello there"},
        {"", ""},
    };
    for (const auto& [label, shown] : cases) {
        TText* text = Text(std::string("{x=0, y=0, w=200, h=40, label='") + label + "'}");
        EXPECT_EQ(text->GetLabel(), TString(shown)) << label;
    }
    m_manager->SetLabelTranslation(false);
    EXPECT_EQ(Text("{w=200, h=40, label='GREETING'}")->GetLabel(), TString("GREETING"));
}

TEST_F(Texts, FontDefaultsAndZeroSize) {
    // A font without a size gives 16, but an explicit size of 0 gives 12, so a missing size and a
    // zero must not be treated alike.
    EXPECT_EQ(Text("{w=200, h=40, font={'__DEFAULT'}}")->GetTextLayout()->GetFontSize(), 16);
    EXPECT_EQ(Text("{w=200, h=40, font={'__DEFAULT', 0}}")->GetTextLayout()->GetFontSize(), 12);
    EXPECT_EQ(Text("{w=200, h=40}")->GetTextLayout()->GetFontName(), TString("__DEFAULT"));
    TText* empty = Text("{name='nothing', label='#x'}");
    // Without a width and height no layout is created, so callers of GetTextLayout must expect
    // null. The logged label still has its #.
    EXPECT_EQ(empty->GetTextLayout(), nullptr);
    EXPECT_NE(
        LogText().find("ERROR: Attempting to create text window of size(0,0): named 'nothing', label '#x'"),
        std::string::npos);
}

TEST_F(Texts, LinksPressTheButtonsTheyName) {
    // The button lies far from the text, so its message can only come from the link that names it.
    auto* ok = Describe(new TButton(), "{name='ok', x=600, y=600, w=40, h=20}");
    TText* text =
        Text("{x=10, y=10, w=400, h=100, font={'__DEFAULT', 24}, label=\"<a id='ok'>Press here</a>\"}");
    const TRect bounds = text->GetTextBounds();
    ASSERT_LT(bounds.left, bounds.right);
    // The whole label is one link, so the middle of the text bounds is sure to hit it.
    const TPoint inside((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    EXPECT_TRUE(text->OnLButtonDown(inside));
    EXPECT_TRUE(text->OnLButtonUp(inside));
    m_manager->DispatchQueuedMessages();
    EXPECT_EQ(ScriptMessages(), std::vector<std::string>{"3 ok"});
    (void)ok;
    // A link naming a missing window is logged; a press away from any link is not handled.
    TText* broken =
        Text("{x=10, y=200, w=400, h=100, font={'__DEFAULT', 24}, label=\"<a id='gone'>Gone</a>\"}");
    const TRect b = broken->GetTextBounds();
    const TPoint on((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    broken->OnLButtonDown(on);
    broken->OnLButtonUp(on);
    EXPECT_NE(LogText().find("ERROR: Command window gone not found"), std::string::npos);
    EXPECT_FALSE(broken->OnLButtonDown(TPoint(399, 99)));
}

TEST_F(Texts, TypingKeepsToTheLimitAndTheIgnoredCharacters) {
    TRecordingEdit* edit = Edit("{name='who', x=10, y=10, w=300, h=30, length=5, ignore=' ', label='ab'}");
    m_manager->SetFocus(edit);
    EXPECT_EQ(edit->GetLabel(), TString("ab"));
    // Drops whatever the setup queued, so the count below covers the typing alone.
    ChangeMessages();
    Type("cd e");
    EXPECT_EQ(edit->GetLabel(), TString("abcde"));
    EXPECT_EQ(ChangeMessages(), 4u);  // the ignored space changes nothing but still counts
    edit->kinds.clear();
    Type("f");
    EXPECT_EQ(edit->GetLabel(), TString("abcde"));
    // The edit is first asked about the insertion and then reports the refusal; a refused
    // character sends no change message.
    EXPECT_EQ(edit->kinds, (std::vector<int32_t>{TTextEdit::kInsert, TTextEdit::kRefused}));
    EXPECT_EQ(ChangeMessages(), 0u);

    // Moving, deleting and Backspace.
    edit->OnKeyDown(TTextEdit::kKeyLeft, 0);
    edit->OnKeyDown(TTextEdit::kKeyLeft, 0);
    edit->OnKeyDown(TTextEdit::kKeyDelete, 0);
    Type("\b");
    EXPECT_EQ(edit->GetLabel(), TString("abe"));
    EXPECT_EQ(edit->GetCursor(), 2);
    edit->kinds.clear();
    edit->OnKeyDown(TTextEdit::kKeyRight, 0);
    edit->OnKeyDown(TTextEdit::kKeyRight, 0);
    // The first step goes from 2 to 3, the end of the text, so the second has nowhere to go and is
    // refused.
    EXPECT_EQ(edit->kinds, (std::vector<int32_t>{TTextEdit::kMove, TTextEdit::kRefused}));

    // Pasting replaces the text, cut to the limit, without control or ignored characters.
    m_widgetPlatform.clipboard = "1 2345678\n";
    EXPECT_TRUE(edit->OnKeyDown('V', 0x2));
    // The cut comes before the filter: the first five characters are "1 234", and dropping the
    // space leaves four. Filtering first would give 12345.
    EXPECT_EQ(edit->GetLabel(), TString("1234"));
    m_widgetPlatform.clipboard = "xyzxyzxy";
    EXPECT_TRUE(edit->OnKeyDown(TTextEdit::kKeyPaste, 0));
    EXPECT_EQ(edit->GetLabel(), TString("xyzxy"));
}

// The characters the layout draws, and whether any of them is italic.
struct TDrawn {
    std::string characters;
    bool italic = false;
    // Set when a run is marked as the cursor; the mark must not add to the characters.
    bool cursor = false;
};

// Joins the glyphs of all lines and runs without separators, so it gives what is really drawn,
// after any markup was interpreted, where Shown gives the layout's input.
TDrawn Drawn(TText* text) {
    TDrawn drawn;
    for (const auto& line : text->GetTextLayout()->GetLines()) {
        for (const TTextRun& run : line->runs) {
            drawn.cursor = drawn.cursor || run.cursor;
            for (const TTextGlyph& glyph : run.glyphs) {
                drawn.characters += TString(glyph.code).CStr();
                drawn.italic = drawn.italic || run.italic;
            }
        }
    }
    return drawn;
}

TEST_F(Texts, TypedMarkupShowsAndCountsAsTyped) {
    struct TCase {
        const char* label;
        const char* typed;
        const char* text;   // the edited text afterwards
        const char* drawn;  // what the layout draws
        bool italic;
    };
    // The last case starts with four characters, tag included, so one typed < just fills the
    // length of 5. It draws as A< because only the described tag is interpreted.
    const TCase cases[] = {
        {"", "<i>x", "<i>x", "<i>x", false},
        {"", "a\\", "a\\", "a\\", false},
        {"", "\\<b", "\\<b", "\\<b", false},
        // The description's own markup still works; what is typed after it does not.
        {"<i>A", "<", "<i>A<", "A<", true},
    };
    for (const TCase& c : cases) {
        // Read before the edit gets the focus; the clock stands still until the loop below moves
        // it, so both phases are measured from the moment of focus.
        const uint32_t start = qntest::g_now;
        TRecordingEdit* edit =
            Edit(std::string("{x=10, y=10, w=300, h=30, length=5, label='") + c.label + "'}");
        m_manager->SetFocus(edit);
        Type(c.typed);
        EXPECT_EQ(edit->GetLabel(), TString(c.text)) << c.typed;
        // Hidden phase and shown phase of the cursor: the same characters, the cursor only as a mark.
        for (bool phase : {false, true}) {
            // Offset 0 is the hidden phase, and the last millisecond of a period is still in the
            // shown one.
            qntest::g_now = start + (phase ? TTextEdit::kBlinkPeriod - 1 : 0);
            edit->RefreshDisplay();
            const TDrawn drawn = Drawn(edit);
            EXPECT_EQ(drawn.characters, c.drawn) << c.typed << " phase " << phase;
            EXPECT_EQ(drawn.italic, c.italic) << c.typed;
            EXPECT_EQ(drawn.cursor, phase) << c.typed;
        }
    }
    // Four typed characters fill a length of 4; the fifth is refused, markup characters or not.
    TRecordingEdit* full = Edit("{x=10, y=10, w=300, h=30, length=4}");
    m_manager->SetFocus(full);
    Type("<i><u>");
    // Six characters are typed: the first four fit, and the u and the closing bracket are refused.
    EXPECT_EQ(full->GetLabel(), TString("<i><"));
    // Deleting keeps the rest plain text; a paste is plain text too.
    Type("\b\b");
    EXPECT_EQ(full->GetLabel(), TString("<i"));
    EXPECT_EQ(Drawn(full).characters, "<i");
    m_widgetPlatform.clipboard = "<b>z";
    EXPECT_TRUE(full->OnKeyDown('V', 0x2));
    // The paste is exactly four characters long and contains a tag, yet all four are drawn.
    EXPECT_EQ(Drawn(full).characters, "<b>z");
}

TEST_F(Texts, PasswordsShowAsterisks) {
    TRecordingEdit* edit = Edit("{name='pw', x=10, y=10, w=300, h=30, password=true, label='abc'}");
    EXPECT_EQ(edit->GetLabel(), TString("abc"));
    // One asterisk for each character, while GetLabel still returns the real text.
    EXPECT_EQ(Shown(edit), "***");
}

TEST_F(Texts, TabMovesToTheNextActiveEditOfTheModal) {
    TRecordingEdit* first = Edit("{name='first', x=10, y=10, w=100, h=30}");
    TRecordingEdit* hidden = Edit("{name='hidden', x=10, y=50, w=100, h=30}");
    TRecordingEdit* last = Edit("{name='last', x=10, y=90, w=100, h=30}");
    // The edits share one list in the order they were added, and Tab follows it.
    EXPECT_EQ(last->GetGroup(), (std::vector<TTextEdit*>{first, hidden, last}));
    hidden->SetFlags(hidden->GetFlags() & ~TWindow::kVisible);
    m_manager->SetFocus(first);
    // Tab skips the hidden edit and reaches the last one; the second Tab wraps round to the first.
    Type("\t");
    EXPECT_EQ(m_manager->GetFocus(), last);
    Type("\t");
    EXPECT_EQ(m_manager->GetFocus(), first);
}

TEST_F(Texts, CursorBlinksWhileTheEditHasTheFocus) {
    TRecordingEdit* edit = Edit("{name='e', x=10, y=10, w=300, h=30, label='ab'}");
    const uint32_t start = qntest::g_now;
    m_manager->SetFocus(edit);
    struct Case {
        uint32_t at;
        const char* shown;
    };
    // The cursor is hidden up to 400 ms after the focus, shown from 401 to 799, and hidden again
    // at 800. 1201 is 800 + 401, so the cycle repeats.
    const Case cases[] = {{0, "ab"},           {400, "ab"}, {401, "ab<cursor>"},
                          {799, "ab<cursor>"}, {800, "ab"}, {1201, "ab<cursor>"}};
    for (const Case& c : cases) {
        qntest::g_now = start + c.at;
        edit->RefreshDisplay();
        EXPECT_EQ(Shown(edit), c.shown) << c.at;
    }
    // The 200 ms timer refreshes the display by itself.
    qntest::g_now = start + 1600;
    edit->RefreshDisplay();
    qntest::g_now = start + 1610;
    m_dialog->UpdateTasks(false);
    EXPECT_EQ(Shown(edit), "ab");
    qntest::g_now = start + 2020;
    m_dialog->UpdateTasks(false);
    EXPECT_EQ(Shown(edit), "ab<cursor>");
    m_manager->SetFocus(nullptr);
    // The clock is still in the shown phase, so the cursor disappears here because the focus is
    // gone.
    edit->RefreshDisplay();
    EXPECT_EQ(Shown(edit), "ab");
}

TEST_F(Texts, ControlKeysReachTheHotKeys) {
    auto* save = Describe(new TButton(), "{name='save', x=600, y=600, w=40, h=20}");
    (void)save;
    TRecordingEdit* edit = Edit("{name='e', x=10, y=10, w=300, h=30}");
    m_dialog->SetHotKey("ctrl-s", "save");
    m_manager->SetFocus(edit);
    // False leaves the key to the hot keys. Without the control modifier the edit takes the same
    // key itself, so typing an s cannot trigger save.
    EXPECT_FALSE(edit->OnKeyDown('S', 0x2));
    EXPECT_TRUE(edit->OnKeyDown('S', 0));
    // Sent through the manager this time, so the edit turns the key down and the hot key presses
    // the button.
    Send(kEventKeyDown, 0, 0, 'S', 0x2);
    m_manager->DispatchQueuedMessages();
    EXPECT_EQ(ScriptMessages(), std::vector<std::string>{"3 save"});
}

}  // namespace

// SPDX-License-Identifier: MIT
// The game's "TextEdit" on the running game (dummy audio): one typing sound for every accepted character
// in an order that repeats, the placeholder cleared by the first click or keystroke, and the partner
// window shown and enabled only while the field holds text.
#include <set>
#include <string>
#include <vector>

#include "engine/sound/sound_manager.h"
#include "game/typing_text_edit.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

// The game's edit, writing down the sounds it plays.
class TRecordingEdit : public TCustomTextEdit {
public:
    // Has the shape RegisterWindowType takes, so the test can point the script name "TextEdit" at
    // this class; the new edit is handed out as a plain TWindow pointer.
    static TWindow* Create() { return new TRecordingEdit(); }
    std::vector<std::string> played;

protected:
    // Notes the name and then calls the base, so the sound still plays as it does in the game.
    void PlayTypingSound(const TString& name) override {
        played.push_back(Str(name));
        TCustomTextEdit::PlayTypingSound(name);
    }
};

// Builds a dialog by script from the given edits plus a partner window 'ok'. The edits must end in
// a comma, because the partner follows them in the same list. The modal stays on the stack until
// the caller destroys it.
TModalWindow* PushEdits(const std::string& edits) {
    auto* modal = new TModalWindow();
    Manager()->PushModal(modal);
    EXPECT_TRUE(Manager()->RunWindowString(modal, ("MakeDialog{ " + edits +
                                                    " Window{ name='ok', x=0, y=100, w=50, h=20 } }").c_str()));
    return modal;
}

// Hands each character straight to OnChar as a string of its own, so neither focus nor key events
// matter; "\b" travels the same way as a letter.
void Type(TWindow* edit, const std::string& text) {
    for (char c : text) edit->OnChar(TString(std::string(1, c).c_str()));
}

// Reads the two flags separately, so a partner that was disabled but still visible would give
// "disabled shown" and fail the comparison. A window named 'ok' must exist.
std::string PartnerState() {
    TWindow* ok = Find("ok");
    return std::string(ok->HasFlags(TWindow::kEnabled) ? "enabled" : "disabled") +
           (ok->HasFlags(TWindow::kVisible) ? " shown" : " hidden");
}

class TypingTextEditTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
    }
};

TEST_F(TypingTextEditTest, EveryAcceptedCharacterPlaysOneTypingSoundInARepeatingOrder) {
    // Static because the init lambda captures nothing, yet its results are checked after RunGame
    // has returned.
    static std::vector<std::string> first, second;
    static size_t instances = 0;
    static std::string kind, text;
    auto init = [] {
        // "TextEdit" makes the game's edit; paused, no typing sound ends while the test counts them.
        GetSoundManager()->SetPaused(true);
        // A limit of 30 leaves room for all 20 letters, so none is refused here.
        TModalWindow* modal = PushEdits("TextEdit{ name='plain', x=0, y=0, w=300, h=30, length=30 },");
        kind = Find("plain")->GetClassName();
        // Taken once the dialog is up, so the difference below counts only what typing adds.
        const size_t before = GetSoundManager()->GetInstanceCount();
        Type(Find("plain"), "abcdefghijklmnopqrst");
        instances = GetSoundManager()->GetInstanceCount() - before;
        text = Str(WindowCast<TTextEdit>(Find("plain"))->GetLabel());
        Manager()->SafeDestroyWindow(modal);
        Manager()->DeletePendingWindows();

        // From here on the script builds the recording class; the part above had to run first to
        // see the game's own class.
        Manager()->RegisterWindowType("TextEdit", &TRecordingEdit::Create);
        for (auto* run : {&first, &second}) {
            TModalWindow* again = PushEdits("TextEdit{ name='typed', x=0, y=0, w=300, h=30, length=20 },");
            // The unchecked cast holds only because of the registration above.
            auto* edit = static_cast<TRecordingEdit*>(Find("typed"));
            // The last character is beyond the length limit: refused, without a sound.
            Type(edit, "abcdefghijklmnopqrstu");
            *run = edit->played;
            // The list was copied out first, since it belongs to the edit that goes with this
            // dialog.
            Manager()->SafeDestroyWindow(again);
            Manager()->DeletePendingWindows();
        }
        GetSoundManager()->SetPaused(false);
    };
    EXPECT_EQ(RunGame(init), 0);
    EXPECT_EQ(kind, "TCustomTextEdit");
    EXPECT_EQ(text, "abcdefghijklmnopqrst");
    EXPECT_EQ(instances, 20u);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first, second);
    std::set<std::string> names(first.begin(), first.end());
    // Rules out one sound played 20 times; the loop below then accepts only the four listed names,
    // without requiring that each was heard.
    EXPECT_GT(names.size(), 1u);
    const std::set<std::string> four = {
        "audio/sfx/sfx_typing_01.ogg?group=0", "audio/sfx/sfx_typing_02.ogg?group=0",
        "audio/sfx/sfx_typing_03.ogg?group=0", "audio/sfx/sfx_typing_04.ogg?group=0"};
    for (const std::string& name : names) EXPECT_EQ(four.count(name), 1u) << name;
}

TEST_F(TypingTextEditTest, ThePlaceholderClearsAndThePartnerFollowsTheTextLength) {
    static std::vector<std::string> seen;
    auto init = [] {
        // Looks the field up by name on each call, which is clear only while a single dialog is
        // open.
        auto state = [](const char* what) {
            seen.push_back(std::string(what) + ": [" + Str(WindowCast<TTextEdit>(Find("name"))->GetLabel()) +
                           "] " + PartnerState());
        };
        // The placeholder has 9 characters, so it fits the limit of 10.
        const std::string edit =
            "TextEdit{ name='name', x=0, y=0, w=300, h=30, length=10, label='Your name', clearinitial=true,"
            " enablewindow='ok' },";
        PushEdits(edit);
        TWindow* field = Find("name");
        state("opened");
        // The first keystroke replaces the whole placeholder: the label becomes "A", not "Your
        // nameA".
        Type(field, "A");
        state("typed A");
        Type(field, "b");
        state("typed b");
        Type(field, "\b");
        state("backspace");
        // This one removes the last character, so the partner must now be both disabled and
        // hidden.
        Type(field, "\b");
        state("backspace");
        Type(field, "\b");
        state("backspace on empty");

        // A click clears the placeholder; a backspace as the first keystroke clears it and deletes nothing.
        PushEdits(edit);
        // The earlier dialog is still open with a field of the same name, so the search starts at
        // the top modal.
        WindowCast<TCustomTextEdit>(Manager()->GetTopModal()->FindChild("name", -1))->OnLButtonUp(TPoint(5, 5));
        seen.push_back("clicked: [" +
                       Str(WindowCast<TTextEdit>(Manager()->GetTopModal()->FindChild("name", -1))->GetLabel()) +
                       "]");
        PushEdits(edit);
        TWindow* third = Manager()->GetTopModal()->FindChild("name", -1);
        Type(third, "\b");
        seen.push_back("backspace first: [" + Str(WindowCast<TTextEdit>(third)->GetLabel()) + "]");
        // The placeholder is cleared only once: this character must stay in the field.
        Type(third, "x");
        seen.push_back("then x: [" + Str(WindowCast<TTextEdit>(third)->GetLabel()) + "]");
    };
    EXPECT_EQ(RunGame(init), 0);
    const std::vector<std::string> expected = {
        "opened: [Your name] enabled shown",  // the partner starts as described
        "typed A: [A] enabled shown",
        "typed b: [Ab] enabled shown",
        "backspace: [A] enabled shown",
        "backspace: [] disabled hidden",
        "backspace on empty: [] disabled hidden",
        "clicked: []",
        "backspace first: []",
        "then x: [x]",
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qntest

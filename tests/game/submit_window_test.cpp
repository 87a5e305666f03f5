// SPDX-License-Identifier: MIT
// The score submission dialog on the running game against a score server on 127.0.0.1: the presets, the
// submit button following the edits, an anonymous submission that closes its modal with the outcome, a
// refused one and a failed one that show the error.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/services/hiscores.h"
#include "engine/ui/message.h"
#include "engine/ui/widgets/text.h"
#include "game/submit_window.h"
#include "game/vp/prefs.h"
#include "tests/game/level_test_support.h"
#include "tests/shim/net/loopback_server.h"

namespace qntest {
namespace {

using namespace QN50;

// Submissions go from Lua through the dialog to a loopback server, whose handler answers each
// request with one shared reply text, so a test sets that text with Answer before it submits. The
// init callback pushes the dialog and makes the first calls; the frames callback then watches for
// it to close or to show its error. Both append what they see to a static list, compared in one
// piece after RunGame returns. The lock is there because handler and test share the reply while
// the server runs.
std::mutex& ReplyLock() {
    static std::mutex lock;
    return lock;
}
// Callers hold ReplyLock for as long as they use the reference, as the handler and Answer do.
std::string& ServerReply() {
    static std::string reply;
    return reply;
}
void Answer(const std::string& reply) {
    std::lock_guard<std::mutex> lock(ReplyLock());
    ServerReply() = reply;
}

class SubmitWindowTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        // The reply is read anew for each request, so Answer can change the outcome in the middle
        // of a run. The status stays 200, which leaves the body to tell success from failure.
        m_server = std::make_unique<LoopbackServer>([](const HttpRequest&) {
            std::lock_guard<std::mutex> lock(ReplyLock());
            return Reply(200, ServerReply());
        });
        Write("hiscoreserver.txt", m_server->Url("/go/hiscore"));
        Answer("<hiscore><score/></hiscore>");
    }
    void TearDown() override {
        // The server goes first, the reverse of SetUp, so it no longer answers while the harness
        // is taken down.
        m_server.reset();
        LevelHarness::TearDown();
    }
    std::unique_ptr<LoopbackServer> m_server;
};

const char* const kDialog =
    "function SwitchModes(b) gSwitched = b end\n"
    "MakeDialog{ SubmitWindow{ name='submit', x=0, y=0, w=600, h=400,"
    "  TextEdit{ name='nameedit', x=10, y=10, w=200, h=30 },"
    "  TextEdit{ name='accountedit', x=10, y=50, w=200, h=30 },"
    "  Window{ name='submittoserver', x=10, y=90, w=100, h=30 },"
    "  Text{ name='submiterror', x=10, y=130, w=400, h=30, label='' },"
    "  Window{ name='submitconnect', x=10, y=170, w=100, h=30 },"
    "  Window{ name='submiterrorok', x=10, y=210, w=100, h=30 } } }";

TModalWindow* PushSubmitDialog() {
    auto* modal = new TModalWindow();
    modal->SetName("submitdialog");
    Manager()->PushModal(modal);
    EXPECT_TRUE(Manager()->RunWindowString(modal, kDialog));
    // The error text and its button start disabled, so an "on" seen later is the dialog's doing.
    for (const char* name : {"submiterror", "submiterrorok"}) {
        TWindow* part = Find(name);
        part->SetFlags(part->GetFlags() & ~TWindow::kEnabled);
    }
    return modal;
}

// A window that is not there also reads "off", so "off" alone does not show that the part exists.
std::string Enabled(const char* name) {
    TWindow* window = Find(name);
    return window && window->HasFlags(TWindow::kEnabled) ? "on" : "off";
}

TEST_F(SubmitWindowTest, PresetsAsValuesButtonFollowsEditsAndAnAnonymousSubmissionClosesTheDialog) {
    static std::vector<std::string> seen;
    static int submittedFrame = 0;
    auto init = [] {
        CGameGlobals* globals = CGameGlobals::Get();
        globals->LogHighScore(70);
        // The name holds what is awkward inside a Lua string: the single quote, backslash and
        // newline must be escaped in the chunk, while the double quotes can stay because the chunk
        // quotes with single ones.
        globals->GetPrefs().SetString("_anonusername", "O'Neil \\ \"x\"\n", -2, true);
        PushSubmitDialog();
        // The presets arrive as values; the chunk, run by a script, gives the same values.
        RunLua("gChunk = GetLuaServerSubmitSetupVars(false)");
        seen.push_back(GlobalString("gChunk"));
        RunLua("gSeen = gNameEdit .. '|' .. gAccountEdit .. '|' .. gPassEdit .. '|' .. tostring(gRemember) .."
               " '|' .. tostring(gMedalsMode) .. '|' .. gEligibleScore");
        seen.push_back(GlobalString("gSeen"));
        // gNameEdit is cleared first, so the name read back can only have come from running the
        // chunk.
        RunLua("gNameEdit = nil; loadstring(gChunk)(); gSeen = gNameEdit");
        seen.push_back(GlobalString("gSeen"));

        // The submit button follows the two edits.
        TMessage changed(kTextEditChanged, "nameedit");
        Find("submit")->OnMessage(&changed);
        seen.push_back("empty: " + Enabled("submittoserver"));
        WindowCast<TText>(Find("accountedit"))->SetLabel("acc");
        Find("submit")->OnMessage(&changed);
        seen.push_back("account: " + Enabled("submittoserver"));

        // An empty account makes the submission anonymous: despite the password and the remember
        // flag, the later check finds no login.
        RunLua("SubmitToServer('Ann', '', 'ignored', true, false)");
        RunLua("gSwitchedText = tostring(gSwitched)");
        seen.push_back("switched " + GlobalString("gSwitchedText") + ", anon " +
                       Str(globals->GetPrefs().GetString("_anonusername", "", -2)));
    };
    auto frames = [](int frame) {
        if (Find("submit")) return;
        if (!submittedFrame) {
            submittedFrame = frame;
            seen.push_back("closed with " + GlobalString("gReturnValue"));
            TString account;
            seen.push_back(CGameGlobals::Get()->GetHiscores().GetUserLogin(&account, nullptr) ? "login kept"
                                                                                              : "no login");
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    const std::vector<std::string> expected = {
        "gNameEdit='O\\'Neil \\\\ \"x\"\\n';gAccountEdit='';gRemember=false;gMedalsMode=false;gEligibleScore=70",
        "O'Neil \\ \"x\"\n|||false|false|70",
        "O'Neil \\ \"x\"\n",
        "empty: off",
        "account: on",
        "switched true, anon Ann",
        "closed with qualified",
        "no login",
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(SubmitWindowTest, ALoginIsPresetWithoutItsPasswordInTheChunkAndFailuresShowTheError) {
    static std::vector<std::string> seen;
    // 0 waits for the first submission to close its dialog, 1 to 10 counts frames after the
    // refused name, and 20 waits for the server's error.
    static int phase = 0;
    auto init = [] {
        CGameGlobals::Get()->LogHighScore(70);
        PushSubmitDialog();
        Answer("<hiscore><score/><medals/></hiscore>");
        RunLua("SubmitToServer('', 'ann.k', 'pw-secret', true, false)");
    };
    auto frames = [](int) {
        if (phase == 0 && !Find("submit")) {
            // Not qualified; the login is remembered and preset, the password only as a value.
            seen.push_back("closed with " + GlobalString("gReturnValue"));
            RunLua("gChunk = GetLuaServerSubmitSetupVars(true)");
            seen.push_back(GlobalString("gChunk"));
            seen.push_back(GlobalString("gPassEdit"));
            // A name that is not pure ASCII is refused at once: the error shows, nothing is polled.
            PushSubmitDialog();
            // gReturnValue still holds "success" from the first dialog and is cleared, so the nil
            // read later means that this one reported nothing. The two escaped bytes are one UTF-8
            // letter outside ASCII.
            RunLua("gReturnValue = nil; SubmitToServer('J\xc3\xb6rg', '', '', false, false)");
            seen.push_back("refused: error " + Enabled("submiterror") + ", ok " + Enabled("submiterrorok") +
                           ", connect " + Enabled("submitconnect"));
            phase = 1;
        } else if (phase >= 1 && phase < 10) {
            // Some frames later the refused dialog is still up and reports nothing.
            if (++phase == 10) {
                seen.push_back(std::string(Find("submit") ? "still open" : "closed") + ", " +
                               GlobalString("gReturnValue"));
                // The dialog left open by the refusal is used again, and the message element makes
                // this reply a failure.
                Answer("<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>");
                RunLua("SubmitToServer('', 'ann.k', 'wrong', true, false)");
                phase = 20;
            }
        } else if (phase == 20 && !Str(WindowCast<TText>(Find("submiterror"))->GetLabel()).empty()) {
            seen.push_back("failed: error " + Enabled("submiterror") + ", ok " + Enabled("submiterrorok") +
                           ", still " + (Find("submit") ? "open" : "closed"));
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    // The chunk has no gPassEdit although the global is set, so the password stays out of script
    // text. With gMedalsMode true it has no gEligibleScore either.
    const std::vector<std::string> expected = {
        "closed with success",
        // Nothing sent anonymously yet: the name is the player's own.
        "gNameEdit='Ada';gAccountEdit='ann.k';gRemember=true;gMedalsMode=true",
        "pw-secret",
        "refused: error on, ok on, connect off",
        "still open, nil",
        "failed: error on, ok on, still open",
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qntest

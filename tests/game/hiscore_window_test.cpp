// SPDX-License-Identifier: MIT
// The high-score screen on the running game against a score server on 127.0.0.1: the local list, the walk
// through the server's tables and scores to the server list, scrolling, the mode arrows, a failed request,
// and the Lua globals it borrows while it lives.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ui/message.h"
#include "engine/ui/widgets/text.h"
#include "game/hiscore_window.h"
#include "tests/game/level_test_support.h"
#include "tests/shim/net/loopback_server.h"

namespace qntest {
namespace {

using namespace QN50;

// Guards the reply flags between the test and the server's request handler. The handler holds it
// for a whole reply, so a flag changed under it applies either to all of a reply or to none of it.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
// While true, every request is answered with the failure message, whatever it asks for. The value
// outlives a test, so SetUp puts it back to false.
bool& ServerFails() {
    static bool fails = false;
    return fails;
}

// Names a score server may send that look like markup.
bool& MarkupNames() {
    static bool markup = false;
    return markup;
}

// Builds the reply to a score request. The usual list has seven entries with falling scores, 99
// for S1 down to 93 for S7. S1 is marked anonymous and the others as account holders, which is why
// Screen() later gives "S1" without a star but "S2*".
std::string ScoresReply() {
    if (MarkupNames()) {
        // The tag is escaped to keep the XML well formed; once parsed, the name holds a literal
        // "<font color='ff0000'>Red". The second name is a, one backslash, b.
        return "<hiscore><scores><score rank=\"1\" score=\"9\" name=\"&lt;font color='ff0000'&gt;Red\"/>"
               "<score rank=\"2\" score=\"8\" name=\"a\\b\"/></scores></hiscore>";
    }
    std::string rows;
    for (int i = 1; i <= 7; ++i) {
        rows += "<score rank=\"" + std::to_string(i) + "\" score=\"" + std::to_string(100 - i) + "\" name=\"S" +
                std::to_string(i) + "\"" + (i == 1 ? " anonymous=\"true\"" : " account=\"true\"") + "/>";
    }
    return "<hiscore><scores>" + rows + "</scores></hiscore>";
}

class HiscoreWindowTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        ServerFails() = false;
        CopyDemoAssets();
        Write("assets/strings.xml", Sheet({{"reefline_easy", "Easy"}, {"reefline_medium", "Medium"},
                                           {"reefline_difficult", "Hard"}}));
        // The failure flag is tested first, so it overrides both kinds of reply. A body with
        // "action=tables" gets the two tables; any other request gets the scores, whichever table
        // it names.
        m_server = std::make_unique<LoopbackServer>([](const HttpRequest& request) {
            std::lock_guard<std::mutex> lock(Lock());
            if (ServerFails()) return Reply(200, "<hiscore><message>Scores are resting</message></hiscore>");
            if (request.body.find("action=tables") != std::string::npos) {
                return Reply(200, "<hiscore><tables><table table=\"t1\" name=\"All time\"/>"
                                  "<table table=\"t2\" name=\"This week\"/></tables></hiscore>");
            }
            return Reply(200, ScoresReply());
        });
        // Written after the server is created, since the address comes from the running server.
        Write("hiscoreserver.txt", m_server->Url("/go/hiscore"));
    }
    void TearDown() override {
        m_server.reset();
        LevelHarness::TearDown();
    }
    std::unique_ptr<LoopbackServer> m_server;
};

// Sums up the screen in one line: state number, mode label, the shown names, then the enabled
// parts in the fixed order of the list below. Every name looked up here must exist in
// Description(), because the results of Find are used without a null check.
std::string Screen() {
    std::string rows;
    for (int n = 1; n <= THiscore::kRows; ++n) {
        TWindow* name = Find(("name" + std::to_string(n)).c_str());
        // Rows fill from the top, so the first disabled name ends the list.
        if (!name->HasFlags(TWindow::kEnabled)) break;
        // A star marks a row whose icon is enabled.
        rows += Str(WindowCast<TText>(name)->GetLabel()) + (Find(("p1_" + std::to_string(n)).c_str())
                                                                    ->HasFlags(TWindow::kEnabled) ? "*" : "") + " ";
    }
    std::string parts;
    for (const char* part : {"local", "global", "info", "eligible", "server", "error", "category", "scrollup",
                             "scrolldown", "rightpanel", "rightpanelsmall"}) {
        if (Find(part)->HasFlags(TWindow::kEnabled)) parts += std::string(part) + " ";
    }
    return "state " + std::to_string(WindowCast<THiscore>(Find("hiscore"))->GetState()) + " mode " +
           Str(WindowCast<TText>(Find("gamemode"))->GetLabel()) + ": " + rows + "| " + parts;
}

void Press(const char* button) {
    TMessage press(kButtonPress, button);
    Find("hiscore")->OnMessage(&press);
}

// Builds the dialog as Lua text, with each row 30 pixels below the one before (row 3 at y=90).
// UpdateButtons is defined ahead of the dialog and counts its calls in gUpdates, which the test
// reads as 1 after opening.
std::string Description() {
    std::string children;
    for (int n = 1; n <= THiscore::kRows; ++n) {
        const std::string y = std::to_string(30 * n);
        children += "Text{ name='name" + std::to_string(n) + "', x=40, y=" + y + ", w=200, h=28, label='' },";
        children += "Text{ name='score" + std::to_string(n) + "', x=240, y=" + y + ", w=80, h=28, label='' },";
        children += "Text{ name='" + std::to_string(n) + "', x=0, y=" + y + ", w=40, h=28, label='' },";
        children += "Window{ name='p1_" + std::to_string(n) + "', x=330, y=" + y + ", w=20, h=20 },";
    }
    for (const char* part : {"local", "global", "info", "eligible", "eligibleasterisk", "server", "topplayers",
                             "congratulations", "dnq", "yourrankglobalinfo", "scrollup", "scrolldown",
                             "rightpanel", "rightpanelsmall", "leftpanel"}) {
        children += "Window{ name='" + std::string(part) + "', x=500, y=0, w=10, h=10 },";
    }
    for (const char* text : {"gamemode", "error", "category", "yourrank"}) {
        children += "Text{ name='" + std::string(text) + "', x=600, y=0, w=300, h=30, label='' },";
    }
    return "function UpdateButtons() gUpdates = (gUpdates or 0) + 1 end\n"
           "MakeDialog{ HiscoreWindow{ name='hiscore', x=0, y=0, w=1024, h=768, " + children + " } }";
}

TEST_F(HiscoreWindowTest, TheScreenWalksFromTheLocalListThroughTheServerAndBack) {
    // Static, so that the lambdas can use them without capturing anything.
    static std::vector<std::string> seen;
    static int step = 0;
    auto init = [] {
        CGameGlobals* globals = CGameGlobals::Get();
        // Goes to the user selected at the start; the 90 below goes to Bo, whom CreateNewUser
        // selects. The higher score comes first, so the list reads "Bo Ada".
        globals->LogHighScore(70);
        globals->CreateNewUser("Bo");
        globals->LogHighScore(90);
        // Kept before the window exists, to compare with GetState once the window is gone.
        RunLua("gStoreGetState = GetState");
        auto* modal = new TModalWindow();
        Manager()->PushModal(modal);
        EXPECT_TRUE(Manager()->RunWindowString(modal, Description().c_str()));
        seen.push_back(Screen());
        RunLua("gSeen = GetState() .. ' ' .. tostring(EligibleScoreAvailable()) .. ' ' .. tostring(ScoreAvailable())"
               " .. ' ' .. gUpdates");
        seen.push_back(GlobalString("gSeen"));
        // The right arrow goes round the three modes, the left one stops at the first.
        for (const char* arrow : {"gamemoderight", "gamemoderight", "gamemoderight", "gamemodeleft"}) {
            // Both scores were logged in the first mode, so Medium and Hard show no rows and no
            // "eligible" part.
            Press(arrow);
            seen.push_back(arrow + std::string(" ") + Screen());
        }
        Press("view");
        // Taken right after the request starts: state 1, with the rows already emptied.
        seen.push_back(Screen());
    };
    auto frames = [](int) {
        auto* hiscore = WindowCast<THiscore>(Find("hiscore"));
        // The step keeps each stage to one run, as this function is called on every frame.
        if (step == 0 && hiscore->GetState() == THiscore::kServerList) {
            seen.push_back(Screen());
            // Seven rows: scrolling down holds the first row at 2 and hides "scrolldown".
            Press("scrolldown");
            // With the first row at 2, the top line shows the third entry, S3, and five names
            // remain.
            seen.push_back("scrolled to " + std::to_string(hiscore->GetFirstRow()) + " " + Screen());
            // Back to the local list: from its first row.
            Press("viewlocal");
            seen.push_back(Screen());
            {
                // Set before "view" is pressed, so the coming request meets the failure. The block
                // releases the lock first, because the handler needs it to answer.
                std::lock_guard<std::mutex> lock(Lock());
                ServerFails() = true;
            }
            Press("view");
            step = 1;
        } else if (step == 1 && hiscore->GetState() == THiscore::kError) {
            // The server answers with status 200 here; the message in the body is what leads to
            // the error state, and its text becomes the label.
            seen.push_back(Screen() + Str(WindowCast<TText>(Find("error"))->GetLabel()));
            // Gone: the globals it borrowed are given back.
            Manager()->PopModal();
            // Destroys the popped window now rather than later, so that the Lua check below sees
            // the globals after its end.
            Manager()->DeletePendingWindows();
            RunLua("gSeen = tostring(GetState == gStoreGetState) .. ' ' .. type(UpdateText) .. ' ' .."
                   " type(LaunchPrivacyPolicy)");
            seen.push_back(GlobalString("gSeen"));
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    const std::vector<std::string> expected = {
        "state 0 mode Easy: Bo Ada | local info eligible rightpanel ",
        "0 true true 1",
        "gamemoderight state 0 mode Medium: | local info rightpanel ",
        "gamemoderight state 0 mode Hard: | local info rightpanel ",
        "gamemoderight state 0 mode Easy: Bo Ada | local info eligible rightpanel ",
        "gamemodeleft state 0 mode Easy: Bo Ada | local info eligible rightpanel ",
        "state 1 mode Easy: | server rightpanelsmall ",
        "state 4 mode Easy: S1 S2* S3* S4* S5* S6* S7* | global category rightpanelsmall ",
        "scrolled to 2 state 4 mode Easy: S3* S4* S5* S6* S7* | global category scrollup rightpanelsmall ",
        "state 0 mode Easy: Bo Ada | local info eligible rightpanel ",
        "state 5 mode Easy: | error rightpanelsmall Scores are resting",
        "true nil function",  // "LaunchPrivacyPolicy" stays
    };
    EXPECT_EQ(seen, expected);
}

// The server's names are shown as text: its markup is not read.
TEST_F(HiscoreWindowTest, ServerNamesAreShownAsText) {
    static std::vector<std::string> names;
    names.clear();
    // Set before the run, so before any scores are requested.
    MarkupNames() = true;
    auto init = [] {
        auto* modal = new TModalWindow();
        Manager()->PushModal(modal);
        EXPECT_TRUE(Manager()->RunWindowString(modal, Description().c_str()));
        Press("view");
    };
    auto frames = [](int) {
        // The reply arrives some frames after the press, so earlier frames are passed over.
        if (WindowCast<THiscore>(Find("hiscore"))->GetState() != THiscore::kServerList) return;
        for (const char* row : {"name1", "name2"}) names.push_back(LaidOut(Find(row)));
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(RunGame(init, frames), 0);
    // SetUp does not reset this flag, so leaving it on would change the names in later tests.
    MarkupNames() = false;
    // Had the tag been read as markup, the first name would be just "Red".
    EXPECT_EQ(names, (std::vector<std::string>{"<font color='ff0000'>Red", "a\\b"}));
}

}  // namespace
}  // namespace qntest

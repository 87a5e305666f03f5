// SPDX-License-Identifier: MIT
#include "game/hiscore_window.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/settings.h"
#include "engine/services/hiscores.h"
#include "engine/ui/message.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/game_globals.h"
#include "game/lua_state.h"
#include "game/menu_windows.h"

using namespace QN50;

namespace {

constexpr const char* kPrivacyDefault = "https://www.kestrova.invalid/privacy";
// The shrinking in ShowRows counts down from this size without setting it, so the first size it
// sets is 19.
constexpr int kNameFontSize = 20;

// UpdateText hides all of these before it shows those of the current state. A part that some state
// shows but that is absent here needs hiding of its own, or it stays on in the next state.
constexpr const char* kParts[] = {"eligible", "eligibleasterisk", "server", "error", "info", "category",
                                  "local", "global", "topplayers", "congratulations", "dnq", "yourrank",
                                  "yourrankglobalinfo", "rankvalue", "scrollup", "scrolldown"};

// Without a platform or string table the key itself becomes the text, and the argument is dropped.
TString Label(const TString& label, const TString& argument = TString()) {
    TPlatform* platform = TPlatform::Instance();
    TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(label, argument) : label;
}

void SetText(TWindow* window, const TString& text) {
    if (auto* label = WindowCast<TText>(window)) label->SetLabel(text);
}

}  // namespace

TWindow* THiscore::ClassId() {
    return new THiscore();
}

// The score store is borrowed from the game globals. Without globals the pointer stays null, which
// is why the methods test it before use.
THiscore::THiscore() {
    if (CGameGlobals* globals = CGameGlobals::Get()) m_hiscores = &globals->GetHiscores();
    BindLuaFunctions();
}

// Unbinding belongs in the destructor's body, where m_binding still exists: it is what tells this
// window's functions from another's.
THiscore::~THiscore() {
    UnbindLuaFunctions();
}

// The out-pointers are null because only the return value is wanted, here as in ScoreAvailable.
bool THiscore::EligibleScoreAvailable() {
    return m_hiscores && m_hiscores->GetPlayerScore(0, nullptr, nullptr, nullptr);
}

bool THiscore::ScoreAvailable() {
    return m_hiscores && m_hiscores->GetPlayerScore(2, nullptr, nullptr, nullptr);
}

void THiscore::LaunchPrivacyPolicy() {
    if (TPlatform* platform = TPlatform::Instance()) platform->OpenUrl(GetConfig("privacypolicy", kPrivacyDefault));
}

void THiscore::Show(const char* name, bool show) {
    ShowPart(this, name, show);
}

// The full refresh after a change of state or mode. UpdateText is also a Lua function, so it
// leaves the script call out; "UpdateButtons" can then call it without starting itself again.
void THiscore::Update() {
    UpdateText();
    RunGameLuaString("UpdateButtons();");
}

// The parts are looked up by name, so the first refresh has to wait until the children exist.
void THiscore::PostChildrenInit(const TWindowStyle& style) {
    TWindow::PostChildrenInit(style);
    StartTimer(kPollMs, 1);
    if (GetConfigBool("hiscorelocal")) {
        // In local-only mode UpdateText hides both right panels, and the left one moves 130 to the
        // right. The move is relative to the current place, so running it twice would shift the
        // panel twice.
        if (TWindow* panel = FindChild("leftpanel", -1)) panel->SetPosition(panel->GetRect().left + 130, panel->GetRect().top);
    }
    Update();
}

// Hides every row and part first, then shows what the state calls for, so nothing is left over
// from the previous state. It can be called at any time, as it only reads the state, apart from
// ShowRows correcting the first row.
void THiscore::UpdateText() {
    const bool localOnly = GetConfigBool("hiscorelocal");
    for (int n = 1; n <= kRows; ++n) {
        // For n = 3 these are "name3", "score3", "3" and "p1_3".
        for (const char* format : {"name%d", "score%d", "%d", "p1_%d"}) Show(FormatString(format, n).CStr(), false);
    }
    for (const char* part : kParts) Show(part, false);
    if (CGameGlobals* globals = CGameGlobals::Get()) {
        SetText(FindChild("gamemode", -1), Label(globals->GetKVGameModeName(globals->GetGameMode())));
    }
    if (localOnly) {
        Show("rightpanel", false);
        Show("rightpanelsmall", false);
    } else {
        Show("rightpanel", m_state == kLocal);
        Show("rightpanelsmall", m_state != kLocal);
    }
    // While a request runs or after an error the rows stay hidden.
    if (m_state == kLocal || m_state == kServerList) ShowRows();
    if (m_state == kLocal) {
        if (EligibleScoreAvailable()) {
            Show("eligible", true);
            Show("eligibleasterisk", true);
        }
        Show("info", true);
    } else if (m_state == kServerList && m_hiscores) {
        TString name;
        if (m_hiscores->GetCategoryName(m_tableIndex, &name)) SetText(FindChild("category", -1), name);
        Show("category", true);
        Show("yourrankglobalinfo", true);
        // 1 means the submitted score qualified, 2 that it did not, and 0 that there is no result
        // to tell. The result and the player's rank below each replace the general rank text.
        if (m_submission == 1 || m_submission == 2) {
            Show(m_submission == 1 ? "congratulations" : "dnq", true);
            Show("yourrankglobalinfo", false);
        }
        int rank = 0;
        if (m_hiscores->GetPlayerScore(1, nullptr, &rank, nullptr)) {
            SetText(FindChild("yourrank", -1), Label("yourrank", FormatString("%d", rank)));
            Show("yourrank", true);
            Show("yourrankglobalinfo", false);
        }
    } else if (m_state == kFetchingTables || m_state == kFetchingScores) {
        Show("server", true);
    } else if (m_state == kError) {
        SetText(FindChild("error", -1), m_error);
        Show("error", true);
    }
    // This has to come last, because the local branch above has just shown these parts.
    if (localOnly) {
        Show("info", false);
        Show("eligible", false);
        Show("eligibleasterisk", false);
    }
}

// Fills the row windows from the table, starting at m_firstRow. It relies on UpdateText having
// hidden all rows: those past the end of the table are not touched here.
void THiscore::ShowRows() {
    if (!m_hiscores) return;
    const bool local = m_state == kLocal;
    const bool localOnly = GetConfigBool("hiscorelocal");
    const int count = m_hiscores->GetScoreCount(local);
    // The first row is held inside the list in both views, so a view never starts past its end.
    m_firstRow = std::max(0, std::min(m_firstRow, count - 5));
    if (local) {
        Show("local", !localOnly);
        Show("topplayers", localOnly);
    } else {
        Show("global", !localOnly);
        Show("scrollup", m_firstRow > 0);
        // With 23 scores the down arrow shows at first row 10, as 20 < 23, and is gone at 18.
        Show("scrolldown", m_firstRow + kRows < count);
    }
    const bool icons = !localOnly && !GetConfigBool("hiscoreanon");
    for (int r = 0; r < kRows && m_firstRow + r < count; ++r) {
        int rank = 0, score = 0;
        // Starts true, so the row gets its "p1_" icon only if GetScore clears it.
        bool flag = true;
        TString name;
        // A score that can't be read leaves its row blank; the later ones do not move up.
        if (!m_hiscores->GetScore(local, m_firstRow + r, &rank, &name, &flag, &score, nullptr)) continue;
        const int n = r + 1;
        if (auto* text = WindowCast<TText>(FindChild(FormatString("name%d", n), -1))) {
            Show(FormatString("name%d", n).CStr(), true);
            // A name, the player's or the server's, is shown as it is: never read as markup.
            text->SetLabel(EscapeMarkup(name));
            int size = kNameFontSize;
            auto fits = [text] {
                const TRect bounds = text->GetTextBounds();
                return bounds.right < text->GetWidth() && bounds.top >= 0 && bounds.bottom <= text->GetHeight();
            };
            // Shrinks the name one size at a time until its bounds lie inside the window,
            // measuring again after each step. Size 1 is the floor, and a label without a layout
            // ends the loop, since its size can't be changed.
            while (!fits() && size > 1 && text->GetTextLayout()) {
                --size;
                text->GetTextLayout()->SetFontSize(size);
            }
        }
        SetText(FindChild(FormatString("score%d", n), -1), FormatString("%d", score));
        Show(FormatString("score%d", n).CStr(), true);
        SetText(FindChild(FormatString("%d", n), -1), FormatString("%d.", rank));
        Show(FormatString("%d", n).CStr(), true);
        Show(FormatString("p1_%d", n).CStr(), !flag && icons);
    }
}

// Moves a server request along. A fetch has two stages, first the categories and then the scores
// of the chosen one, and each finished poll advances one stage. In the other states a tick does
// nothing.
bool THiscore::OnTimer() {
    if ((m_state != kFetchingTables && m_state != kFetchingScores) || !m_hiscores) return true;
    TString message;
    switch (m_hiscores->PollRequest(&message, nullptr)) {
        case kHiscorePollFailed:
            // The message is stored before Update, which puts it on the screen.
            m_error = message;
            m_state = kError;
            Update();
            break;
        case kHiscorePollDone:
            if (m_state == kFetchingTables) {
                // UpdateText shows the same parts for both fetching states, so they need no change
                // here.
                m_state = kFetchingScores;
                m_hiscores->RequestScores(m_tableIndex);
            } else {
                m_state = kServerList;
                Update();
            }
            break;
        default:
            return true;
    }
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
    return true;
}

// The new mode is set before scores are requested or read. The local view needs no request, as
// Update reads its table again. The first row is kept, and ShowRows fits it to the new table's
// length.
void THiscore::ChangeMode(int mode) {
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals) return;
    globals->SetCurrentGameMode(mode);
    if (m_state == kServerList && m_hiscores) {
        m_state = kFetchingScores;
        m_hiscores->RequestScores(m_tableIndex);
    }
    m_submission = 0;
    Update();
}

// The mode and category arrows return true when they act; the view and scroll buttons act too but
// return false.
bool THiscore::OnMessage(TMessage* message) {
    if (!message || message->GetType() != kButtonPress || !m_hiscores) return false;
    const TString& name = message->GetName();
    CGameGlobals* globals = CGameGlobals::Get();
    const int mode = globals ? globals->GetGameMode() : 0;
    if (name == "gamemodeleft" || name == "gamemoderight") {
        // During a fetch or after an error the mode can't be changed.
        if (m_state != kLocal && m_state != kServerList) return false;
        // The left arrow stops at the first mode; the right one goes round to it after the last.
        ChangeMode(name == "gamemodeleft" ? std::max(mode - 1, 0) : (mode + 1) % CGameGlobals::kGameModeCount);
        return true;
    }
    if (name == "categoryleft" || name == "categoryright") {
        const int count = std::max(m_hiscores->GetCategoryCount(), 1);
        // Adding count - 1 steps left without going negative: with 4 categories, 0 goes to 3, and
        // right from 3 comes back to 0. The minimum of 1 above keeps the division valid when there
        // are none.
        m_tableIndex = (m_tableIndex + (name == "categoryleft" ? count - 1 : 1)) % count;
        m_state = kFetchingScores;
        m_hiscores->RequestScores(m_tableIndex);
        Update();
        return true;
    }
    if (name == "view") {
        m_submission = 0;
        m_state = kFetchingTables;
        m_hiscores->RequestCategories();
        Update();
    } else if (name == "viewlocal") {
        m_state = kLocal;
        m_firstRow = 0;
        Update();
    } else if (name == "scrollup") {
        // Scrolling changes no state, so only the text is refreshed and "UpdateButtons" is not
        // run.
        m_firstRow -= kRows;
        UpdateText();
    } else if (name == "scrolldown") {
        // May overshoot, as ShowRows pulls it back: with 23 scores the steps give 10, then 20 held
        // to 18, which shows the last five.
        m_firstRow += kRows;
        UpdateText();
    }
    return false;
}

// Goes to the server view by way of both fetches. The result is kept in m_submission meanwhile and
// shows once the scores have arrived.
void THiscore::SubmissionDone(bool qualified) {
    if (!m_hiscores) return;
    m_state = kFetchingTables;
    m_hiscores->RequestCategories();
    m_submission = qualified ? 1 : 2;
    Update();
}

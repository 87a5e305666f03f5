// SPDX-License-Identifier: MIT
#include "game/submit_window.h"

#include <lua.hpp>

#include <string>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/lua/lua_helpers.h"
#include "engine/services/hiscores.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/widgets/text_edit.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/game_globals.h"
#include "game/lua_state.h"
#include "game/menu_windows.h"
#include "game/vp/prefs.h"

using namespace QN50;

namespace {

// Runs the score dialog between its Lua script, the score client and the preferences. The script
// fetches its presets, then calls SubmitToServer, which starts a transfer and a timer; OnTimer
// polls the client until it can show an error or set the result and close the modal. The window's
// Lua function is bound in the constructor and unbound in the destructor, so it lives as long as
// the window.
constexpr int kCurrentUser = -2;
constexpr const char* kAnonName = "_anonusername";

// A single-quoted Lua literal of the text.
std::string Quoted(const TString& text) {
    // Backslashes, quotes and line ends are escaped so that typed text cannot end the literal
    // early: it's becomes 'it\'s'. Other characters pass unchanged.
    std::string out = "'";
    for (const char* c = text.CStr(); *c; ++c) {
        switch (*c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += *c;
        }
    }
    return out + "'";
}

}  // namespace

TWindow* TServerSubmit::ClassId() {
    return new TServerSubmit();
}

void TServerSubmit::Register() {
    TWindowManager* manager = TWindowManager::Get();
    // Without a window manager neither the window type nor the Lua function is registered.
    if (!manager) return;
    manager->RegisterWindowType("SubmitWindow", &TServerSubmit::ClassId);
    BindSetupFunction();
}

TString TServerSubmit::GetLuaServerSubmitSetupVars(bool medalsMode) {
    CGameGlobals* globals = CGameGlobals::Get();
    lua_State* L = GetGameLuaState();
    if (!globals || !L) return TString();
    // The name last sent under; before the first sending, the player's own name.
    TString name = globals->GetPrefs().GetString(kAnonName, TString(), kCurrentUser);
    if (name.IsEmpty()) name = globals->GetCurrentUserName();
    TString account, password;
    const bool remember = globals->GetHiscores().GetUserLogin(&account, &password);
    // Clears whatever the call may have filled in, so that a login not marked as remembered does
    // not reach the presets.
    if (!remember) account = password = TString();

    auto setString = [L](const char* global, const TString& value) {
        // Passed as a Lua value, so the text needs no quoting here, unlike in the chunk below.
        PushString(L, value);
        lua_setglobal(L, global);
    };
    auto setBool = [L](const char* global, bool value) {
        lua_pushboolean(L, value ? 1 : 0);
        lua_setglobal(L, global);
    };
    setString("gNameEdit", name);
    setString("gAccountEdit", account);
    setString("gPassEdit", password);
    setBool("gRemember", remember);
    setBool("gMedalsMode", medalsMode);
    // For a score of 1200 and no login the chunk reads
    // gNameEdit='Player';gAccountEdit='';gRemember=false;gMedalsMode=false;gEligibleScore=1200. In
    // medals mode it ends after gMedalsMode.
    std::string chunk = "gNameEdit=" + Quoted(name) + ";gAccountEdit=" + Quoted(account) +
                        ";gRemember=" + (remember ? "true" : "false") + ";gMedalsMode=" +
                        (medalsMode ? "true" : "false");
    if (!medalsMode) {
        int score = 0;
        // A failed lookup counts as a score of 0, whatever the call left in the variable.
        if (!globals->GetHiscores().GetPlayerScore(2, &score, nullptr, nullptr)) score = 0;
        lua_pushnumber(L, score);
        lua_setglobal(L, "gEligibleScore");
        chunk += ";gEligibleScore=" + std::to_string(score);
    }
    return TString(chunk.c_str());
}

TServerSubmit::TServerSubmit() {
    // Stays null when there are no game globals; SubmitToServer and OnTimer then do nothing.
    if (CGameGlobals* globals = CGameGlobals::Get()) m_hiscores = &globals->GetHiscores();
    BindLuaFunctions();
}

TServerSubmit::~TServerSubmit() {
    UnbindLuaFunctions();
}

void TServerSubmit::SubmitToServer(const TString& name, const TString& account, const TString& password,
                                   bool remember, bool medalsOnly) {
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals || !m_hiscores) return;
    // All bits set leaves no kind of submission out; medals mode narrows it to the medals bit.
    const int flags = medalsOnly ? kSubmitMedals : ~0;
    bool started = false;
    if (!account.IsEmpty()) {
        started = m_hiscores->Submit(account, password, remember, flags);
    } else {
        // Stored before the outcome is known, so the name is preset next time even if this
        // submission fails. The account branch leaves the stored name alone.
        globals->GetPrefs().SetString(kAnonName, name, kCurrentUser, true);
        started = m_hiscores->Submit(name, TString(), false, flags);
    }
    // Runs before the check for a refused start, so that ShowError has the last word on which
    // parts are visible.
    RunGameLuaString("SwitchModes(true)");
    if (!started) {
        // Nothing was sent: polling would report whatever transfer ran before.
        TStringTable* strings = TPlatform::Instance()->GetStringTable();
        ShowError(strings ? strings->GetString("submitrefused") : TString("submitrefused"));
        return;
    }
    StartTimer(kPollMs, 1);
}

void TServerSubmit::ShowError(const TString& message) {
    // The label is set only if the script made such a text; the parts are switched either way.
    if (auto* error = WindowCast<TText>(FindChild("submiterror", -1))) error->SetLabel(message);
    ShowPart(this, "submiterror", true);
    ShowPart(this, "submitconnect", false);
    ShowPart(this, "submiterrorok", true);
}

bool TServerSubmit::OnTimer() {
    if (!m_hiscores) return false;
    TString message;
    bool qualified = false;
    // True keeps the timer going while the request runs. A failure or an end returns false, and
    // the next submission starts a new timer.
    switch (m_hiscores->PollRequest(&message, &qualified)) {
        case kHiscorePollRunning:
            return true;
        case kHiscorePollFailed:
            ShowError(message);
            return false;
        default:
            break;
    }
    // Set before the modal is popped, so that the script finds the result when the dialog has
    // closed.
    RunGameLuaString(qualified ? "gReturnValue='qualified'" : "gReturnValue='success'");
    TModalWindow* modal = GetParentModal();
    if (modal && TWindowManager::Get()) TWindowManager::Get()->DoPopModal(modal->GetIdString());
    return false;
}

void TServerSubmit::PostChildrenInit(const TWindowStyle& style) {
    TWindow::PostChildrenInit(style);
    // The dialog opens on its form: what tells of a submission under way or failed shows only then.
    for (const char* part : {"submitconnect", "submiterror", "submiterrorok"}) ShowPart(this, part, false);
    // The preset name and account are the player's text, shown as they are.
    for (const char* name : {"nameedit", "accountedit"}) {
        // Reads the label the script gave the edit and sets the same text again as plain text, so
        // markup in a name is not interpreted.
        if (auto* edit = WindowCast<TTextEdit>(FindChild(name, -1))) edit->SetPlainText(edit->GetLabel());
    }
    UpdateSubmitButton();
}

bool TServerSubmit::OnMessage(TMessage* message) {
    // Messages other than a text change are left unhandled for others.
    if (!message || message->GetType() != kTextEditChanged) return false;
    UpdateSubmitButton();
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
    return true;
}

void TServerSubmit::UpdateSubmitButton() {
    auto label = [this](const char* name) {
        auto* text = WindowCast<TText>(FindChild(name, -1));
        return text ? text->GetLabel() : TString();
    };
    // Either field is enough: an account without a name can be sent, and so can a name without an
    // account.
    const bool any = !label("nameedit").IsEmpty() || !label("accountedit").IsEmpty();
    ShowPart(this, "submittoserver", any);
    if (!any) {
        // A button hidden under the cursor is told that the mouse has left it.
        if (TWindow* button = FindChild("submittoserver", -1)) button->OnMouseLeave();
    }
}

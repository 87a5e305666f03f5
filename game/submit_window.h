// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/window.h"

namespace QN50 {
class TKvHiscores;
}

// "SubmitWindow": the dialog that sends the player's score or medals to the score server. The dialog script
// presets its fields from "GetLuaServerSubmitSetupVars", starts the submission with "SubmitToServer"; the
// window polls the client every 20 ms and then closes its modal with `gReturnValue` set ("qualified" or
// "success"), or shows the error ("submiterror", "submiterrorok"). The submit button "submittoserver" is
// enabled only while "nameedit" or "accountedit" holds text. Main thread only.
class TServerSubmit : public QN50::TWindow {
public:
    static constexpr int kPollMs = 20;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TServerSubmit, QN50::TWindow, ClassId);
    // Registers the window type and the global "GetLuaServerSubmitSetupVars".
    static void Register();

    // Sets the dialog's preset globals (gNameEdit, gAccountEdit, gPassEdit, gRemember, gMedalsMode and,
    // for a score, gEligibleScore) as Lua values and returns the same presets as a chunk of assignments,
    // without the password, which never appears in Lua source. The name is the one last sent under
    // anonymously, or the player's own before the first sending.
    static QN50::TString GetLuaServerSubmitSetupVars(bool medalsMode);

    TServerSubmit();
    ~TServerSubmit() override;

    // Hides the connection and error parts and shows the submit button only when there is a name to send.
    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    bool OnMessage(QN50::TMessage* message) override;
    bool OnTimer() override;

    // An empty account submits anonymously under the name, which is remembered for the next preset.
    void SubmitToServer(const QN50::TString& name, const QN50::TString& account, const QN50::TString& password,
                        bool remember, bool medalsOnly);

private:
    // "GetLuaServerSubmitSetupVars", "SubmitToServer" in the game's Lua state, and away again
    // (submit_window_lua.cpp).
    static void BindSetupFunction();
    void BindLuaFunctions();
    void UnbindLuaFunctions();
    void ShowError(const QN50::TString& message);
    // Shown while either edit holds text.
    void UpdateSubmitButton();

    QN50::TLuaBindingOwner m_binding{this};
    QN50::TKvHiscores* m_hiscores = nullptr;
};

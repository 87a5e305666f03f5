// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "game/vp/window.h"

// The "Dialogue" window: plays a conversation, a numbered sequence of messages each spoken by one of ten
// characters, one message at a time in the text window "convTxt" with the speaker's portrait
// ("conversation/character%d") in "convMugShotImg". The texts are the string table's labels
// name + "c" + speaker + "m" + message; message numbers are shared by all speakers, and the first number
// no speaker has ends the conversation: the starter's continuation runs and the windows "Dialogue" and
// "convBg" are taken down. "scripts/dialogue.lua" builds the window and its partners, which are found by
// name under the dialogue window's parent; the script's click calls the Lua function
// "conversationAdvance", bound to the most recently created dialogue window. Main thread only.
class CConversationWindow : public vpCWindowKV {
public:
    // What the starter of a conversation wants done when it ends; owned by the window.
    class FncContinue {
    public:
        virtual ~FncContinue() = default;
        virtual void Run() {}
    };

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CConversationWindow, vpCWindowKV, ClassId);

    CConversationWindow();
    ~CConversationWindow() override;

    // Starts the named conversation and shows its first message at once. The continuation (null allowed)
    // replaces, and deletes, an earlier one.
    void StartConversation(QN50::TString name, FncContinue* continuation);
    // The next message, or the end of the conversation. Nothing once the conversation has ended.
    void Advance();
    // The two one-line hints, with the hint portrait; the conversation's state stays as it is.
    void ShowHintHelp();
    void ShowCompletelyStuckHint();

    const QN50::TString& GetConversationName() const { return m_name; }
    int GetSpeaker() const { return m_speaker; }
    int GetMessageNumber() const { return m_message; }
    bool HasEnded() const { return m_ended; }

private:
    // "conversationAdvance" in the game's Lua state, and away again (conversation_window_lua.cpp).
    void BindLuaFunctions();
    void UnbindLuaFunctions();
    void ShowSingleLine(const QN50::TString& label);
    void ShowWindows(bool on);
    void SetWindowShown(const vpWindowPtr& window, bool on);
    // Runs the continuation and takes the windows down.
    void End();
    QN50::TString MessageText(int speaker, int message);

    std::unique_ptr<FncContinue> m_continuation;
    QN50::TString m_name = "dialogue";
    int m_speaker = 1;
    int m_message = 0;
    const int m_speakerCount = 10;
    bool m_ended = false;
    QN50::TLuaBindingOwner m_binding{this};
};

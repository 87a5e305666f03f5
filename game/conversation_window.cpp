// SPDX-License-Identifier: MIT
#include "game/conversation_window.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "game/lua_state.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// The string table's answer for a label it does not have: that speaker has no such message.
constexpr const char* kMissingText = "#####";
constexpr const char* kHintPortrait = "conversation/character9";

}  // namespace

TWindow* CConversationWindow::ClassId() {
    return new CConversationWindow();
}

CConversationWindow::CConversationWindow() {
    BindLuaFunctions();
}

CConversationWindow::~CConversationWindow() {
    UnbindLuaFunctions();
}

void CConversationWindow::StartConversation(TString name, FncContinue* continuation) {
    m_name = name;
    m_message = 0;
    m_ended = false;
    m_continuation.reset(continuation);
    ShowWindows(true);
    Advance();
}

TString CConversationWindow::MessageText(int speaker, int message) {
    return vpGetPlatform()->GetStringTable()->GetString(FormatString("%sc%dm%d", m_name, speaker, message));
}

void CConversationWindow::Advance() {
    if (m_ended) return;
    vpWindowPtr parent = GetParent();
    std::shared_ptr<vpIText> text = vpMakeText(parent->FindChild("convTxt"));
    if (!text->GetWindow()) {
        // Nothing could show the conversation, and the scene takes no clicks while it lasts.
        Log(FormatString("Conversation '%s' has no 'convTxt' window: it ends here", m_name));
        End();
        return;
    }
    text->SetFlags(text->GetFlags() | TWindow::kEnabled);
    ++m_message;
    TString line = MessageText(m_speaker, m_message);
    if (line == kMissingText) {
        // The message belongs to the next speaker that has it, in turn from the current one.
        const int start = m_speaker;
        for (;;) {
            m_speaker = m_speaker == m_speakerCount ? 1 : m_speaker + 1;
            if (m_speaker == start) {
                End();
                return;
            }
            line = MessageText(m_speaker, m_message);
            if (line != kMissingText) break;
        }
    }
    text->SetLabel(line);
    std::shared_ptr<vpIImage> portrait = vpMakeImage(parent->FindChild("convMugShotImg"));
    if (portrait->GetWindow()) {
        portrait->SetTexture(vpGetEngineFactory()->LoadTexture(FormatString("conversation/character%d", m_speaker)),
                             1.0f);
    }
}

void CConversationWindow::End() {
    m_ended = true;
    if (m_continuation) m_continuation->Run();
    ShowWindows(false);
}

void CConversationWindow::ShowHintHelp() {
    ShowSingleLine("hintHelp");
}

void CConversationWindow::ShowCompletelyStuckHint() {
    ShowSingleLine("completelyStuckHint");
}

void CConversationWindow::ShowSingleLine(const TString& label) {
    vpWindowPtr parent = GetParent();
    std::shared_ptr<vpIText> text = vpMakeText(parent->FindChild("convTxt"));
    if (!text->GetWindow()) return;
    text->SetFlags(text->GetFlags() | TWindow::kEnabled);
    text->SetLabel(vpGetPlatform()->GetStringTable()->GetString(label));
    std::shared_ptr<vpIImage> portrait = vpMakeImage(parent->FindChild("convMugShotImg"));
    if (portrait->GetWindow()) portrait->SetTexture(vpGetEngineFactory()->LoadTexture(kHintPortrait), 1.0f);
}

void CConversationWindow::ShowWindows(bool on) {
    vpWindowPtr parent = GetParent();
    if (!parent->GetWindow()) return;
    for (const char* name : {"convBg", "Dialogue"}) {
        vpWindowPtr window = parent->FindChild(name);
        if (window->GetWindow()) SetWindowShown(window, on);
    }
}

void CConversationWindow::SetWindowShown(const vpWindowPtr& window, bool on) {
    if (on) {
        window->SetFlags(window->GetFlags() | TWindow::kEnabled);
        return;
    }
    window->SetFlags(window->GetFlags() & ~TWindow::kEnabled);
    // Out of whichever window holds it (the dialogue's parent, as the script builds them), so that the
    // deferred deletion never leaves a parent pointing at a deleted child.
    vpWindowPtr holder = window->GetParent();
    if (holder->GetWindow()) holder->RemoveChild(window);
    vpGetWindowManager()->SafeDestroyWindow(window);
}

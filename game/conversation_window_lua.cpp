// SPDX-License-Identifier: MIT
// The conversation window's function in the game's Lua state.
#include "game/conversation_window.h"

#include "game/lua_state.h"

using namespace QN50;

void CConversationWindow::BindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) {
        BindLuaFunction(L, "conversationAdvance", m_binding, &CConversationWindow::Advance);
    }
}

void CConversationWindow::UnbindLuaFunctions() {
    if (lua_State* L = GetGameLuaState()) UnbindLuaFunction(L, "conversationAdvance", m_binding);
}

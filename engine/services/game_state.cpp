// SPDX-License-Identifier: MIT
#include "engine/services/game_state.h"

#include <map>
#include <vector>

#include "engine/base/format.h"

namespace QN50 {

namespace {

std::vector<TGameStateHandler*>& Chain() {
    static std::vector<TGameStateHandler*> chain;
    return chain;
}

std::map<TString, TString>& Values() {
    static std::map<TString, TString> values;
    return values;
}

TGameState* g_gameState = nullptr;
bool g_platformExists = false;

}  // namespace

TGameState::~TGameState() {
    ClearHandlers();
    Values().clear();
    if (g_gameState == this) g_gameState = nullptr;
}

void TGameState::AddHandler(TGameStateHandler* handler) {
    if (handler) Chain().push_back(handler);
}

void TGameState::ClearHandlers() {
    // Taken out first: a handler's destructor must not find itself still in the chain.
    std::vector<TGameStateHandler*> chain;
    chain.swap(Chain());
    for (TGameStateHandler* handler : chain) {
        handler->Shutdown();
        delete handler;
    }
}

int TGameState::GetHandlerCount() {
    return static_cast<int>(Chain().size());
}

void TGameState::SetState(const TString& key, const TString& value) {
    TString name = key;
    TString stored = value;
    if (key.Find("++", kSearchAnchored, 0) == 0) {
        name = key.Substr(2);
        stored = FormatString("%d", GetState(name).ToInt() + 1);
    }
    Values()[name] = stored;
    for (TGameStateHandler* handler : Chain()) {
        if (handler->OnSetState(name.CStr(), stored.CStr())) break;
    }
}

void TGameState::SetStateInt(const TString& key, int value) {
    SetState(key, FormatString("%d", value));
}

TString TGameState::GetState(const TString& key) {
    auto found = Values().find(key);
    TString value = found != Values().end() ? found->second : TString();
    for (TGameStateHandler* handler : Chain()) {
        // Copied at once: the handler's text need not outlive the call.
        value = TString(handler->OnGetState(key.CStr(), value.CStr()));
    }
    return value;
}

bool TGameState::QueryRestartMode() {
    for (TGameStateHandler* handler : Chain()) {
        if (handler->QueryRestartMode()) return true;
    }
    return false;
}

bool TGameState::QueryJumpToMenu() {
    for (TGameStateHandler* handler : Chain()) {
        if (handler->QueryJumpToMenu()) return true;
    }
    return false;
}

bool TGameState::QueryMuteGame() {
    for (TGameStateHandler* handler : Chain()) {
        if (handler->QueryMuteGame()) return true;
    }
    return GetState("mute").ToInt() != 0;
}

TGameState* GetGameState() {
    if (!g_gameState && g_platformExists) g_gameState = new TGameState();
    return g_gameState;
}

void DeleteGameState() {
    delete g_gameState;
    g_gameState = nullptr;
    // Handlers that joined while no store existed go as well.
    TGameState::ClearHandlers();
}

void SetGameStatePlatform(bool exists) {
    g_platformExists = exists;
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/services/game_state.h"

#include <vector>

#include "engine/base/format.h"
#include "engine/services/game_state_lua.h"
#include "engine/sound/sound_manager.h"

namespace QN50 {

namespace {

std::vector<TGameStateHandler*>& Chain() {
    static std::vector<TGameStateHandler*> chain;
    return chain;
}

TGameState* g_gameState = nullptr;
bool g_platformExists = false;
// Set by DeleteGameState: a store deleted at shutdown is not made again by a late caller (a Lua function,
// the window procedure) while the platform still exists.
bool g_gameStateDeleted = false;

const TString kMuteKey = "mute";

// True at the first handler that answers the question with true; the later ones are not asked.
bool AskChain(bool (TGameStateHandler::*question)()) {
    std::vector<TGameStateHandler*>& chain = Chain();
    // By index: a handler may add another while it is being asked.
    for (size_t i = 0; i < chain.size(); ++i) {
        if ((chain[i]->*question)()) return true;
    }
    return false;
}

}  // namespace

TGameState::~TGameState() {
    ClearHandlers();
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
    const bool mute = name == kMuteKey;
    int previousMute = 0;
    if (mute) {
        auto found = m_values.find(name);
        if (found != m_values.end()) previousMute = found->second.ToInt();
    }
    m_values[name] = stored;
    // By index: a handler may add another while it is being told.
    std::vector<TGameStateHandler*>& chain = Chain();
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i]->OnSetState(name.CStr(), stored.CStr())) return;
    }
    if (mute) ApplyMute(previousMute, stored.ToInt());
}

void TGameState::ApplyMute(int previous, int now) {
    TSoundManager* sound = GetSoundManager();
    if (!sound) return;
    // Only the store's own silence is undone, and it is never taken twice: a "mute" that a handler
    // consumed on the way must not leave the saved volume at 0 or save the silence as the volume.
    if (now != 0 && previous == 0 && !m_holdsVolume) {
        m_savedVolume = sound->GetVolume(-1);
        m_holdsVolume = true;
        sound->SetVolume(0.0f);
    } else if (now == 0 && previous != 0 && m_holdsVolume) {
        sound->SetVolume(m_savedVolume);
        m_savedVolume = 0.0f;
        m_holdsVolume = false;
    }
}

void TGameState::SetStateInt(const TString& key, int value) {
    SetState(key, FormatString("%d", value));
}

TString TGameState::GetState(const TString& key) {
    auto found = m_values.find(key);
    TString value = found != m_values.end() ? found->second : TString();
    std::vector<TGameStateHandler*>& chain = Chain();
    for (size_t i = 0; i < chain.size(); ++i) {
        // Copied at once: the handler's text need not outlive the call.
        value = TString(chain[i]->OnGetState(key.CStr(), value.CStr()));
    }
    return value;
}

bool TGameState::QueryRestartMode() {
    return AskChain(&TGameStateHandler::QueryRestartMode);
}

bool TGameState::QueryJumpToMenu() {
    return AskChain(&TGameStateHandler::QueryJumpToMenu);
}

bool TGameState::QueryMuteGame() {
    return AskChain(&TGameStateHandler::QueryMuteGame) || GetState(kMuteKey).ToInt() != 0;
}

TGameState* GetGameState() {
    if (!g_gameState && g_platformExists && !g_gameStateDeleted) {
        g_gameState = new TGameState();
        RegisterGameStateFunctions();
    }
    return g_gameState;
}

void DeleteGameState() {
    delete g_gameState;
    g_gameState = nullptr;
    if (g_platformExists) g_gameStateDeleted = true;
    // Handlers that joined while no store existed go as well.
    TGameState::ClearHandlers();
}

void SetGameStatePlatform(bool exists) {
    g_platformExists = exists;
    g_gameStateDeleted = false;
}

}  // namespace QN50

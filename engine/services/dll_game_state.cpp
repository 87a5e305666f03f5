// SPDX-License-Identifier: MIT
#include "engine/services/dll_game_state.h"

#include <memory>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_system.h"
#include "engine/services/game_state.h"

namespace QN50 {

// Lets a shared library act as a handler in the game-state chain. LoadGameStateModules walks the
// file index, tries each matching file in a wrapper of its own and adds those that loaded; from
// then on the wrapper passes calls to the object the module made. That object's code lives in the
// library, so it is given back before the library is closed. The same teardown serves a wrapper
// whose Load stopped halfway.
TDllGameState::~TDllGameState() {
    if (m_handler && m_destroy) m_destroy(m_handler);
    m_handler = nullptr;
    m_create = nullptr;
    m_destroy = nullptr;
    m_library.Close();
}

bool TDllGameState::Fail(const TString& name, const TString& reason) {
    Log(FormatString("Game-state module %s not loaded: %s", name, reason));
    return false;
}

// A failure leaves the members as they are for the destructor. With DestroyHandler missing, for
// example, m_handler is still null, so only the library is closed.
bool TDllGameState::Load(const TString& name) {
    const TString path = ResolvePath(name, true);
    if (path.IsEmpty()) return Fail(name, "no such file");
    // Only a full path is loaded: a bare name would be looked for along the system's library path.
    if (!m_library.Open(GetFullPath(path).CStr())) return Fail(name, m_library.Error().c_str());
    m_create = m_library.Function<TCreateHandler>("CreateHandler");
    if (!m_create) return Fail(name, m_library.Error().c_str());
    // Looked up before the handler is made, so no object can exist without the function that takes
    // it back.
    m_destroy = m_library.Function<TDestroyHandler>("DestroyHandler");
    if (!m_destroy) return Fail(name, m_library.Error().c_str());
    m_handler = m_create();
    if (!m_handler) return Fail(name, "CreateHandler gave no handler");
    return true;
}

bool TDllGameState::OnSetState(const char* key, const char* value) {
    return m_handler ? m_handler->OnSetState(key, value) : false;
}

// Without a handler the caller's own pointer comes back, so the value passes along the chain
// unchanged.
const char* TDllGameState::OnGetState(const char* key, const char* value) {
    return m_handler ? m_handler->OnGetState(key, value) : value;
}

bool TDllGameState::QueryRestartMode() {
    return m_handler ? m_handler->QueryRestartMode() : false;
}

bool TDllGameState::QueryJumpToMenu() {
    return m_handler ? m_handler->QueryJumpToMenu() : false;
}

bool TDllGameState::QueryMuteGame() {
    return m_handler ? m_handler->QueryMuteGame() : false;
}

bool TDllGameState::QueryPaused() {
    return m_handler ? m_handler->QueryPaused() : false;
}

void LoadGameStateModules() {
    TString cursor;
    while (FindNextFile("", cursor, false)) {
        // Names of the data folders ("user:...") share the index but are not in the asset folder.
        if (cursor.FindChar(':') >= 0) continue;
        if (cursor == TString("foreview.kvmod") || cursor.Find(".kvmod") < 0) continue;
        auto module = std::make_unique<TDllGameState>();
        if (!module->Load(cursor)) continue;
        // The chain keeps the raw pointer and ClearHandlers deletes it, so ownership is given up
        // here.
        TGameState::AddHandler(module.release());
    }
}

}  // namespace QN50

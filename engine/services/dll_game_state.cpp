// SPDX-License-Identifier: MIT
#include "engine/services/dll_game_state.h"

#include <dlfcn.h>

#include "engine/files/file_system.h"

namespace QN50 {

TDllGameState::~TDllGameState() {
    if (m_handler && m_destroy) m_destroy(m_handler);
    m_handler = nullptr;
    if (m_library) dlclose(m_library);
    m_library = nullptr;
    m_create = nullptr;
    m_destroy = nullptr;
}

bool TDllGameState::Load(const TString& name) {
    TString path = ResolvePath(name, true);
    if (path.IsEmpty()) return false;
    // A name without a folder would be looked for along the library search path instead of here.
    if (path.FindChar('/') < 0) path = TString("./") + path;
    m_library = dlopen(path.CStr(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) return false;
    m_create = reinterpret_cast<TCreateHandler>(dlsym(m_library, "CreateHandler"));
    if (!m_create) return false;
    m_destroy = reinterpret_cast<TDestroyHandler>(dlsym(m_library, "DestroyHandler"));
    if (!m_destroy) return false;
    m_handler = m_create();
    return m_handler != nullptr;
}

bool TDllGameState::OnSetState(const char* key, const char* value) {
    return m_handler ? m_handler->OnSetState(key, value) : false;
}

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

}  // namespace QN50

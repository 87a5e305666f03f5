// SPDX-License-Identifier: MIT
// The bulk asset loader's functions in its list files' Lua state.
#include "engine/lua/asset_loader.h"

namespace QN50 {

void TAssetLoader::BindLuaFunctions(lua_State* L) {
    // "_AddFiles"(name, remove, recursive), "SetFlags"(prefix, options), "Start"() and
    // "GetNextFile"(folder, previous, recursive) -> name.
    BindLuaFunction(L, "_AddFiles", m_binding, &TAssetLoader::AddFiles);
    BindLuaFunction(L, "SetFlags", m_binding, &TAssetLoader::SetFlags);
    BindLuaFunction(L, "Start", m_binding, &TAssetLoader::Start);
    BindLuaFunction(L, "GetNextFile", m_binding, &TAssetLoader::GetNextFile);
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/lua/script_code.h"

#include <lua.hpp>

#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/lua/lua_bytecode.h"
#include "engine/lua/lua_files.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/script.h"

namespace QN50 {

namespace {

int AppendChunk(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// Compiles the file in a state of its own and gives its binary chunk without local and upvalue names (file
// name and lines stay for error messages); false with the message.
bool Compile(const TString& name, const TString& packagePath, std::string& chunk, TString& message) {
    lua_State* L = luaL_newstate();
    if (!L) {
        message = "not enough memory";
        return false;
    }
    lua_pushcfunction(L, luaopen_package);
    lua_pushstring(L, LUA_LOADLIBNAME);
    lua_call(L, 1, 0);
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
    PushString(L, packagePath.IsEmpty() ? TScript::GetDefaultPackagePath() : packagePath);
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);

    bool compiled = LoadLuaFile(L, name) == 0;
    if (compiled) {
        std::string dumped;
        compiled = lua_dump(L, AppendChunk, &dumped) == 0 && StripLuaChunk(dumped, chunk, true);
        if (!compiled) message = FormatString("cannot compile %s", name);
    } else {
        message = ToTString(L, -1);
    }
    lua_close(L);
    return compiled;
}

}  // namespace

TScriptCode::TScriptCode(const TString& code) : m_code(code), m_size(code.ByteLength()) {
    SetState(kLoaded);
}

bool TScriptCode::Load() {
    return false;
}

std::shared_ptr<TScriptCode> TScriptCode::Get(const TString& name, const TString& packagePath,
                                              TString* error) {
    if (name.IsEmpty()) return nullptr;
    TAssetManager* manager = GetAssetManager();
    if (manager) {
        TAssetPtr cached = manager->FindAsset(name);
        if (cached && cached->IsKindOf(GetClassId())) return std::static_pointer_cast<TScriptCode>(cached);
    }
    std::string chunk;
    TString message;
    if (!Compile(name, packagePath, chunk, message)) {
        if (error) *error = message;
        return nullptr;
    }
    auto code = std::make_shared<TScriptCode>(TString(chunk.data(), static_cast<int32_t>(chunk.size())));
    if (manager) manager->RegisterAsset(name, code);
    return code;
}

namespace {

// Script code asked for through the asset manager, as a bulk loader list names it: compiled now, with the
// options after "?" left off the file name.
TAssetPtr ScriptCodeFactory(const TString& nameWithOptions) {
    const int32_t options = nameWithOptions.FindChar('?');
    return TScriptCode::Get(options >= 0 ? nameWithOptions.Substr(0, options) : nameWithOptions, TString());
}

}  // namespace

void RegisterScriptCodeAssets() {
    RegisterAssetFactory("lua", ScriptCodeFactory);
}

}  // namespace QN50

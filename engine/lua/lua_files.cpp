// SPDX-License-Identifier: MIT
#include "engine/lua/lua_files.h"

#include <lua.hpp>

#include <string>

#include "engine/files/file.h"
#include "engine/files/file_data.h"
#include "engine/files/file_system.h"
#include "engine/lua/lua_helpers.h"

namespace QN50 {

namespace {

// Reads the whole file; false when it cannot be opened (opened false) or read.
bool ReadWholeFile(const TString& name, std::string& bytes, bool& opened) {
    TFile file;
    opened = file.Open(name, kFileRead);
    if (!opened) return false;
    const int64_t length = file.Length();
    if (length < 0 || length > kMaxLuaFileSize) return false;
    bytes.resize(static_cast<size_t>(length));
    return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

int LuaLoadFile(lua_State* L) {
    // Lua's own loadfile reads standard input without a name; scripts have no business there.
    if (!lua_isstring(L, 1)) {
        lua_pushnil(L);
        lua_pushstring(L, "loadfile: a file name is required");
        return 2;
    }
    if (LoadLuaFile(L, ToTString(L, 1)) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LuaDoFile(lua_State* L) {
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_settop(L, 1);
    if (LoadLuaFile(L, ToTString(L, 1)) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// The file searcher of "require": the first template of package.path (the environment is the package
// table, as for Lua's own searchers) that names an existing virtual file.
int LuaFileSearcher(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    lua_getfield(L, LUA_ENVIRONINDEX, "path");
    const char* path = lua_tostring(L, -1);
    if (!path) return luaL_error(L, LUA_QL("package.path") " must be a string");
    // The module name with its dots as folder separators.
    const char* fileName = luaL_gsub(L, module, ".", LUA_DIRSEP);
    luaL_Buffer tried;
    luaL_buffinit(L, &tried);
    const char* end = path;
    while (*end) {
        const char* start = end;
        while (*end && *end != *LUA_PATHSEP) ++end;
        lua_pushlstring(L, start, static_cast<size_t>(end - start));
        if (*end) ++end;
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, fileName);
        lua_remove(L, -2);
        if (*candidate && FileExists(candidate)) {
            if (LoadLuaFile(L, candidate) != 0) {
                return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", module,
                                  candidate, lua_tostring(L, -1));
            }
            return 1;
        }
        lua_pushfstring(L, "\n\tno file " LUA_QS, candidate);
        lua_remove(L, -2);
        luaL_addvalue(&tried);
    }
    luaL_pushresult(&tried);
    return 1;
}

}  // namespace

int LoadLuaFile(lua_State* L, const TString& name) {
    std::string bytes;
    bool opened = false;
    if (!ReadWholeFile(name, bytes, opened)) {
        lua_pushfstring(L, "cannot %s %s", opened ? "read" : "open", name.CStr());
        return LUA_ERRFILE;
    }
    // A first line beginning with "#" (an interpreter line) is skipped; its line end is kept so that
    // line numbers stay right.
    size_t skip = 0;
    if (!bytes.empty() && bytes[0] == '#') {
        skip = bytes.find('\n');
        if (skip == std::string::npos) skip = bytes.size();
    }
    const TString chunkName = TString("@") + name;
    return luaL_loadbuffer(L, bytes.data() + skip, bytes.size() - skip, chunkName.CStr());
}

void InstallLuaFileLoaders(lua_State* L) {
    lua_pushcfunction(L, LuaLoadFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(L, LuaDoFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");

    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, LuaFileSearcher);
        lua_pushvalue(L, -3);
        lua_setfenv(L, -2);
        lua_rawseti(L, -2, 2);
        // Only package.preload and the file searcher remain.
        for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
    }
    lua_pop(L, 2);
}

}  // namespace QN50

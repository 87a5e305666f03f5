// SPDX-License-Identifier: MIT
#include "engine/lua/lua_libraries.h"

#include <lua.hpp>

#include <cstring>

#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_fiber.h"
#include "engine/lua/lua_files.h"
#include "engine/lua/lua_helpers.h"

namespace QN50 {

namespace {

// The "jit" table. There is no compiler: the switches accept any arguments and change nothing.
int JitSwitch(lua_State*) {
    return 0;
}

const luaL_Reg kJitFunctions[] = {
    {"on", JitSwitch},
    {"off", JitSwitch},
    {"flush", JitSwitch},
    {nullptr, nullptr},
};

int OpenJit(lua_State* L) {
    // luaL_register also enters the table in package.loaded, so require("jit") finds it;
    // OpenLibrary asks for no results and drops the returned one.
    luaL_register(L, "jit", kJitFunctions);
    return 1;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    // Unprotected: an error in an opening function passes on to the caller of OpenScriptLibraries.
    lua_call(L, 1, 0);
}

// The two dump functions call each other, and the indent grows by 2 with each nested table.
// Dumptable starts at 2, so tables at 2, 4, 6, 8 and 10 are written out and one at 12 becomes
// "...". This limit also ends the recursion for a table that contains itself.
const char kDumpTableText[] = R"lua(
function _Internal_DumpEntry( key, value, indent )
	local text = string.rep( " ", indent ) .. tostring( key ) .. " -> "
	if type( value ) == "table" then
		return text .. "{\n" .. _Internal_DumpTable( value, indent + 2 ) .. string.rep( " ", indent ) .. "}\n"
	end
	return text .. tostring( value ) .. "\n\n"
end

function _Internal_DumpTable( t, indent )
	indent = indent or 0
	if indent > 10 then
		return string.rep( " ", indent ) .. "...\n"
	end
	local parts = {}
	table.foreach( t, function( key, value ) parts[ #parts + 1 ] = _Internal_DumpEntry( key, value, indent ) end )
	return table.concat( parts )
end

function Dumptable( t )
	DebugOut( "Dump Table: \n" .. _Internal_DumpTable( t, 2 ) )
	_accumulated_table_data = ""
end
)lua";

// Each closure keeps its own arguments, nils included; "args" is still set to the latest ones for scripts
// that read it.
const char kGetClosureText[] =
    "local select, unpack = select, unpack\n"
    "function GetClosure( f, ... ) local a = { n = select( '#', ... ), ... } args = a "
    "return function() return f( unpack( a, 1, a.n ) ); end; end;\n";

void RunHelperText(lua_State* L, const char* text, const char* chunkName) {
    if (luaL_loadbuffer(L, text, std::strlen(text), chunkName) != 0) {
        lua_pop(L, 1);
        return;
    }
    // The height below the chunk. With 5 values beneath it the top is 6, and lua_settop goes back
    // to 5 whether the run left results or an error message; that message is dropped unlogged.
    const int top = lua_gettop(L) - 1;
    lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
}

}  // namespace

void OpenScriptLibraries(lua_State* L, bool withJit) {
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_package, LUA_LOADLIBNAME);
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    if (withJit) OpenLibrary(L, OpenJit, "jit");
    InstallLuaFileLoaders(L);
    InstallFiberYield(L);
}

int LuaAlert(lua_State* L) {
    if (lua_gettop(L) == 0) return 0;
    LogLuaError(L, -1);
    return 1;
}

void PushAlertHandler(lua_State* L) {
    PushRawGlobal(L, "_ALERT");
    // A callable table does not count as a function here and is replaced by LuaAlert.
    if (lua_isfunction(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, LuaAlert);
}

void InstallHostGlobals(lua_State* L) {
    lua_pushcfunction(L, LuaAlert);
    lua_setfield(L, LUA_GLOBALSINDEX, "_ALERT");
    BindHostFunctions(L);
    RunHelperText(L, kDumpTableText, "DumpTable");
    // This chunk copies select and unpack into locals as it runs, so the base library must be open
    // by now; scripts that later replace those globals do not affect GetClosure.
    RunHelperText(L, kGetClosureText, "GetClosure");
}

}  // namespace QN50

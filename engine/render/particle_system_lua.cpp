// SPDX-License-Identifier: MIT
// The particle states' free Lua functions: the effects' random numbers and the parts of a member handle.
#include "engine/render/particle_system_lua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>

#include "engine/base/random.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/particle_functors.h"

namespace QN50 {

namespace {

// "GetParticleMemberParts" (handle): the handle's signed offset and its size.
int LuaGetParticleMemberParts(lua_State* L) {
    TParticleMember member;
    if (!ToMemberHandle(L, 1, &member)) return 0;
    lua_pushinteger(L, member.offset);
    lua_pushinteger(L, member.size);
    return 2;
}

// "RandomFloat" (): a number in [0, 1].
int LuaRandomFloat(lua_State* L) {
    lua_pushnumber(L, ParticleRandomFloat());
    return 1;
}

// "RandomRange" (a, b): an integer from a to b (both truncated); nothing for numbers that are no
// integers at all.
int LuaRandomRange(lua_State* L) {
    int32_t a = 0, b = 0;
    if (!ScriptNumberToInt(lua_tonumber(L, 1), INT32_MIN, INT32_MAX, &a) ||
        !ScriptNumberToInt(lua_tonumber(L, 2), INT32_MIN, INT32_MAX, &b)) {
        return 0;
    }
    const double x = GetParticleRandom()->GenRandRes53();
    lua_pushnumber(L, a + std::trunc(x * (static_cast<double>(b) - a + 1.0)));
    return 1;
}

}  // namespace

void BindParticleRandomFunctions(lua_State* L) {
    BindLuaFunction(L, "RandomRange", LuaRandomRange);
    BindLuaFunction(L, "RandomFloat", LuaRandomFloat);
}

void BindParticleMemberFunctions(lua_State* L) {
    BindLuaFunction(L, "GetParticleMemberParts", LuaGetParticleMemberParts);
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
// The particle system's Lua functions: the natives bound to a system (or, in a shared state, to the
// system whose script runs), the effects' random numbers and the parts of a member handle.
#include "engine/render/particle_system_lua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>

#include "engine/base/random.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/script.h"
#include "engine/render/lua_particle_system.h"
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

// The block a native closure holds: the member function and the system it acts on (null: the innermost
// active system, for the shared state, whose natives outlive any one system).
struct TLuaParticleSystem::TNative {
    TLuaParticleSystem* system;
    TNativeMethod method;
    int32_t argument;  // passed on to the method

    static int Call(lua_State* L) {
        const auto* native = static_cast<const TNative*>(GetClosureObject(L));
        if (!native) return 0;
        TLuaParticleSystem* system = native->system;
        if (!system) system = InnermostActiveParticleSystem();
        if (!system) return 0;
        return (system->*native->method)(L, native->argument);
    }
};

void TLuaParticleSystem::RegisterNatives() {
    struct TEntry {
        const char* name;
        TNativeMethod method;
        int32_t argument;
    };
    static const TEntry kNatives[] = {
        {"SetRendererOption1", &TLuaParticleSystem::LuaSetRendererOption, 1},
        {"SetRendererOption2", &TLuaParticleSystem::LuaSetRendererOption, 2},
        {"SetRendererOption3", &TLuaParticleSystem::LuaSetRendererOption, 3},
        {"SetRendererOption4", &TLuaParticleSystem::LuaSetRendererOption, 4},
        {"SetNumParticles", &TLuaParticleSystem::LuaSetNumParticles, 0},
        {"_SetTexture", &TLuaParticleSystem::LuaSetTexture, 0},
        {"CreateParticles", &TLuaParticleSystem::LuaCreateParticles, 0},
        {"Allocate", &TLuaParticleSystem::LuaAllocate, 0},
        {"CompileParam", &TLuaParticleSystem::LuaCompileParam, 0},
        {"GetParticleCount", &TLuaParticleSystem::LuaGetParticleCount, 0},
        {"AccumulateInitStream", &TLuaParticleSystem::LuaAccumulateInitStream, 0},
        {"AccumulateAnimStream", &TLuaParticleSystem::LuaAccumulateAnimStream, 0},
        {"Done", &TLuaParticleSystem::LuaDone, 0},
    };
    lua_State* L = m_script->GetLuaState();
    for (const TEntry& entry : kNatives) {
        const TNative native{m_shared ? nullptr : this, entry.method, entry.argument};
        PushBinding(L, &TNative::Call, native);
        lua_setfield(L, LUA_GLOBALSINDEX, entry.name);
    }
    BindLuaFunction(L, "GetParticleMemberParts", LuaGetParticleMemberParts);
}

}  // namespace QN50

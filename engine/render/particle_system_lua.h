// SPDX-License-Identifier: MIT
#pragma once

#include "engine/render/particle_function.h"

struct lua_State;

// What the particle system's Lua host (lua_particle_system.cpp) shares with its Lua functions
// (particle_system_lua.cpp); engine/render's own.
namespace QN50 {

// The member a handle at the stack index stands for: false for anything but a handle (a userdata holding
// the packed member).
bool ToMemberHandle(lua_State* L, int index, TParticleMember* member);

// Binds "RandomRange" and "RandomFloat" as globals of a new particle state.
void BindParticleRandomFunctions(lua_State* L);

class TLuaParticleSystem;
// The system whose Load, Update or set-up runs innermost, which the natives of the shared state act on;
// null when none runs or it was deleted by code its script ran.
TLuaParticleSystem* InnermostActiveParticleSystem();

}  // namespace QN50

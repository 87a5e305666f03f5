// SPDX-License-Identifier: MIT
// Runs the input as a particle effect script: members, expressions compiled into programs of the particle
// machine, the pool, and a few frames of Update, birth and stepping, drawn into nothing. Scripts get a
// budget of Lua instructions, so a loop in the input ends in an error rather than a hang.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_renderer.h"

using namespace QN50;

namespace {

class TNullRenderer : public T2dParticleRenderer {
public:
    void Render(const TVec3&, float, const TParticleList&, int32_t) override {}
};

void Budget(lua_State* L, lua_Debug*) {
    luaL_error(L, "instruction budget spent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNullRenderer renderer;
    TLuaParticleSystem system(&renderer);
    lua_sethook(system.GetLuaState(), Budget, LUA_MASKCOUNT, 200000);
    // Text without ".lua" is the script itself.
    const TString text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    if (text.Find(".lua") >= 0) return 0;
    if (system.Load(text)) {
        for (int frame = 0; frame < 4; ++frame) {
            system.Update(16);
            system.Draw(TVec3(0.0f, 0.0f, 0.0f));
        }
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/particle_function.h"

struct lua_State;

namespace QN50 {

class TParticleCollection;
class TParticleRenderer;
class TScript;
class TScriptCode;

// One running 2-D particle effect. The effect is a Lua script (a ".lua" file, whose required files are
// found in its own folder and then through "?;fx/?", or Lua text given directly) that allocates members of
// the particle records, states as expressions what happens to a particle when it is made (INIT) and on
// every step (ANIM), sizes the particle pool, picks a texture and blend mode, and emits particles from its
// Update function. The expressions are compiled once into programs of the particle machine
// (particle_function.h); per frame the only Lua call is Update.
//
// Each system runs its script in a Lua state of its own, or, with the setting "lpsonescript", all systems
// share one state: then each keeps its Update as Update0, Update1 ... by its system number, and the
// natives act on the system whose Load or Update runs. Every state has the natives, the math library and
// the support library "particles.lua" (engine/scripts/).
//
// Lifetime: owners construct it, register their functors (RegisterFunction), Load, then every frame
// Update and Draw, and drop it once IsDone. BindScriptApi starts it afresh. Main thread only.
class TLuaParticleSystem {
public:
    // Pools larger than this, or holding more floats than kMaxPoolFloats, are refused.
    static constexpr int32_t kMaxParticles = 262144;
    static constexpr int64_t kMaxPoolFloats = int64_t{1} << 24;

    // Without a renderer the system makes (and owns) a T2dParticleRenderer; a given one stays the
    // caller's and must outlive the system.
    explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
    virtual ~TLuaParticleSystem();
    TLuaParticleSystem(const TLuaParticleSystem&) = delete;
    TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

    // Runs the effect: Lua text when the name holds no ".lua", else the file. False for a missing file or
    // one that does not compile; an error while the script runs is logged and the effect keeps what the
    // script did before it. Programs accumulate over several loads.
    virtual bool Load(const TString& name);
    // Runs the script's Update with the elapsed seconds, then steps the particles.
    virtual void Update(int32_t elapsedMs);
    // Draws the living particles at the origin; false when none lives.
    bool Draw(const TVec3& origin);
    // True once the script called Done.
    bool IsDone() const { return m_done; }

    // Empties the programs, members, pool and registered functors and sets the Lua side up again (a new
    // state, or the shared one). Registered functors must be registered again and the effect loaded again.
    void BindScriptApi();
    // Makes the functor available to expressions as the global `name` (a member handle with the negative
    // offset returned) and gives it that name. The functor stays the caller's and must outlive the system.
    int32_t RegisterFunction(const TString& name, TParticleFunction* functor);
    int32_t RegisterFunction(TParticleFunction* functor, const TString& name) {
        return RegisterFunction(name, functor);
    }

    // The ANIM program over every living particle, newest first; particles that expired are freed.
    void StepParticles(int32_t elapsedMs);

    // The Lua host the effect runs in (shared in shared-state mode); owners define their own globals there.
    TScript* GetScript() const { return m_script.get(); }
    lua_State* GetLuaState() const;
    int32_t GetSystemNumber() const { return m_systemNumber; }
    int32_t GetParticleCount() const;
    const TParticleCollection& GetCollection() const { return *m_collection; }
    TParticleRenderer* GetRenderer() const { return m_renderer; }
    float GetSpawnAccumulator() const { return m_spawnAccumulator; }
    int32_t GetFloatsPerParticle() const { return m_floatsPerParticle; }
    const TParticleProgram& GetInitProgram() const { return m_initProgram; }
    const TParticleProgram& GetAnimProgram() const { return m_animProgram; }

    // The functor registered k-th (from 1), null for any other k.
    TParticleFunction* GetRegisteredFunction(int32_t k) const;
    // True the first time only: the machine logs bad input once per system.
    bool TakeFailureReport();
    // Logs a complaint about the script's use of the natives, also once per system.
    void ReportScriptFailure(const TString& message);

    // Makes particles: count may be fractional; fractions accumulate. Nothing without a pool.
    void CreateParticles(double count);

private:
    struct TNative;
    friend struct TNative;
    class TActiveScope;

    // Natives bound to this system: the member functions the Lua globals call, with a number of the
    // binding's own (the value count of SetRendererOption1 to 4).
    using TNativeMethod = int (TLuaParticleSystem::*)(lua_State* L, int32_t argument);
    int LuaSetRendererOption(lua_State* L, int32_t count);
    int LuaSetNumParticles(lua_State* L, int32_t);
    int LuaSetTexture(lua_State* L, int32_t);
    int LuaCreateParticles(lua_State* L, int32_t);
    int LuaAllocate(lua_State* L, int32_t);
    int LuaCompileParam(lua_State* L, int32_t);
    int LuaGetParticleCount(lua_State* L, int32_t);
    int LuaAccumulateInitStream(lua_State* L, int32_t);
    int LuaAccumulateAnimStream(lua_State* L, int32_t);
    int LuaDone(lua_State* L, int32_t);

    // The natives, and "GetParticleMemberParts", as globals of the state (particle_system_lua.cpp).
    void RegisterNatives();
    void RunQuietly(const char* text, size_t size, const char* chunkName);
    void Accumulate(TParticleProgram& program);
    int CompileCommand(lua_State* L, const TString& name, int paramsIndex, uint8_t* size);
    void SetUpParticleView(TParticleValueStore& view);
    bool SetNumParticles(int32_t count);
    void ReleaseHost();

    std::unique_ptr<TParticleRenderer> m_ownRenderer;  // the 2-D renderer made when none was given
    TParticleRenderer* m_renderer = nullptr;
    std::unique_ptr<TParticleCollection> m_collection;
    std::shared_ptr<TScript> m_script;  // shared with the other systems under "lpsonescript"
    bool m_shared = false;
    int32_t m_systemNumber = 0;
    std::shared_ptr<TScriptCode> m_code;
    TString m_folder;
    std::vector<float> m_storage;
    int32_t m_floatsPerParticle = 0;
    std::vector<uint8_t> m_memberSizes;
    std::vector<TParticleFunction*> m_registered;
    // Argument sizes of steps with more than 3 arguments, one list each.
    std::vector<std::unique_ptr<uint8_t[]>> m_argumentSizeLists;
    TParticleProgram m_initProgram;
    TParticleProgram m_animProgram;
    TParticleProgram m_compileBuffer;
    // A statement of the compile buffer failed to compile: the next accumulation drops the buffer.
    bool m_compileFailed = false;
    float m_alpha = 1.0f;
    bool m_done = false;
    float m_spawnAccumulator = 0.0f;
    bool m_failureReported = false;
    // Shared-state mode: the registry reference of this system's "pVelocity" (LUA_REFNIL: none yet).
    int m_velocity = -1;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/render/lua_particle_system.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/render/particle_collection.h"
#include "engine/render/particle_functors.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/particle_system_lua.h"
#include "engine/render/texture.h"
#include "engine/scripts/embedded_scripts.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/script.h"
#include "engine/lua/script_code.h"

namespace QN50 {

namespace {

// Runs a particle effect written in Lua: the script lays out float records and states expressions,
// which are compiled into step programs and run over the records of a pool. Binding makes or joins
// a Lua state and clears all earlier programs and members, so functors are registered and effects
// loaded after it. CompileParam fills a compile buffer that the accumulate natives move onto the
// init or the anim program. CreateParticles runs the first on every new record; Update calls the
// script and then runs the second on the living ones. A stack of active systems tells the natives
// whom they serve.
const char kMemberMetatable[] = "ParticleMemberMT";
const char kInitStringChunk[] = "TLuaParticleSystem ParticleRenderer init string";
const char kVelocityGlobal[] = "pVelocity";

// Shared-state mode ("lpsonescript"): the one host, its users and the next system number.
// The Lua state every system shares with "lpsonescript": alive while some system holds it.
std::weak_ptr<TScript> g_sharedHost;
// Numbers only go up and are not given back, so a new system does not take over the UpdateN global
// of one that is still alive.
int32_t g_nextSystemNumber = 0;

// The systems whose Load, Update or set-up runs, innermost last: the natives of the shared state act on
// the innermost one (an effect may make another effect while its own script runs).
std::vector<TLuaParticleSystem*> g_active;

// Leaves exactly one value on the stack: a userdata whose bytes are the packed offset and size. If
// the metatable global is not a table, it is popped and the handle goes out without one.
void PushMemberHandle(lua_State* L, TParticleMember member) {
    const uint32_t packed = member.Pack();
    std::memcpy(lua_newuserdata(L, sizeof(packed)), &packed, sizeof(packed));
    PushRawGlobal(L, kMemberMetatable);
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

}  // namespace

// The length check comes before the copy, so a shorter userdata is never read past its end. On
// false, *member keeps its old value.
bool ToMemberHandle(lua_State* L, int index, TParticleMember* member) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(uint32_t)) return false;
    uint32_t packed = 0;
    std::memcpy(&packed, lua_touserdata(L, index), sizeof(packed));
    *member = TParticleMember::Unpack(packed);
    return true;
}

// Null when no system is active, and also when the innermost one was deleted while its script ran,
// since the destructor blanks its entry.
TLuaParticleSystem* InnermostActiveParticleSystem() {
    return g_active.empty() ? nullptr : g_active.back();
}

// Makes a system the one the shared natives act on while its Lua code runs. In shared-state mode it also
// swaps in the system's own "pVelocity": member handles live in globals of the shared state, and
// RequireVelocity must neither find another effect's velocity (not in this system's records) nor leave
// this one's to the next effect.
class TLuaParticleSystem::TActiveScope {
public:
    // The system is pushed in either mode; the swap of the global is done only with a shared
    // state.
    explicit TActiveScope(TLuaParticleSystem* system) : m_system(system) {
        g_active.push_back(system);
        if (!system->m_shared || !system->m_script) return;
        lua_State* L = system->m_script->GetLuaState();
        PushRawGlobal(L, kVelocityGlobal);
        // luaL_ref gives LUA_REFNIL for a nil global, which differs from the LUA_NOREF that
        // m_previous starts with. The destructor can thus tell "the global was nil" from "nothing
        // was swapped".
        m_previous = luaL_ref(L, LUA_REGISTRYINDEX);
        // With no velocity stored yet the reference is LUA_REFNIL, the registry has nothing there,
        // and the global becomes nil.
        lua_rawgeti(L, LUA_REGISTRYINDEX, system->m_velocity);
        lua_setfield(L, LUA_GLOBALSINDEX, kVelocityGlobal);
    }
    ~TActiveScope() {
        // Null when the system was deleted by code its script ran.
        const bool alive = g_active.back() != nullptr;
        // The entry is popped in every case, but m_system may be followed only if the entry was
        // not null.
        g_active.pop_back();
        if (!alive || m_previous == LUA_NOREF || !m_system->m_script) return;
        lua_State* L = m_system->m_script->GetLuaState();
        // The script may have set the global since the scope opened, so its present value replaces
        // the stored reference before the earlier one goes back. If A's script makes B, the end of
        // B's scope files B's velocity and A finds its own again.
        luaL_unref(L, LUA_REGISTRYINDEX, m_system->m_velocity);
        PushRawGlobal(L, kVelocityGlobal);
        m_system->m_velocity = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_previous);
        lua_setfield(L, LUA_GLOBALSINDEX, kVelocityGlobal);
        luaL_unref(L, LUA_REGISTRYINDEX, m_previous);
    }
    TActiveScope(const TActiveScope&) = delete;
    TActiveScope& operator=(const TActiveScope&) = delete;

private:
    TLuaParticleSystem* m_system;
    int m_previous = LUA_NOREF;
};

// ---- Life ----

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : m_collection(std::make_unique<TParticleCollection>()) {
    if (!renderer) {
        m_ownRenderer = std::make_unique<T2dParticleRenderer>();
        renderer = m_ownRenderer.get();
    }
    // The renderer and the shared flag must be set before BindScriptApi, which asks the renderer
    // for its init string and picks the Lua state by the flag.
    m_renderer = renderer;
    AcquireParticleRandom();
    m_shared = GetConfigBool("lpsonescript");
    if (m_shared) m_systemNumber = g_nextSystemNumber++;
    BindScriptApi();
}

// Entries are set to null and not erased, because each open TActiveScope still pops one entry when
// it ends.
TLuaParticleSystem::~TLuaParticleSystem() {
    // A system dropped while its own script runs leaves nothing the natives could still reach.
    std::replace(g_active.begin(), g_active.end(), this, static_cast<TLuaParticleSystem*>(nullptr));
    ReleaseParticleRandom();
    ReleaseHost();
    m_collection.reset();
}

// The weak g_sharedHost does not add to the use count, so a count above 1 means that another owner
// still needs the state.
void TLuaParticleSystem::ReleaseHost() {
    if (!m_script) return;
    // The last user of the shared state lets it go with everything in it; the others clear their part.
    if (m_shared && m_script.use_count() > 1) {
        luaL_unref(m_script->GetLuaState(), LUA_REGISTRYINDEX, m_velocity);
        // Without this the shared globals would keep the Update closure, and all it refers to,
        // reachable after the system is gone. The full collection then frees it at once.
        m_script->DoLuaString(FormatString("Update%d=nil", m_systemNumber));
        lua_gc(m_script->GetLuaState(), LUA_GCCOLLECT, 0);
    }
    // luaL_unref ignores negative references, so a later release of this value does nothing.
    m_velocity = LUA_REFNIL;
    m_script.reset();
}

lua_State* TLuaParticleSystem::GetLuaState() const {
    return m_script ? m_script->GetLuaState() : nullptr;
}

int32_t TLuaParticleSystem::GetParticleCount() const {
    return m_collection->GetCount();
}

// ---- Binding the Lua side ----

void TLuaParticleSystem::BindScriptApi() {
    m_compileBuffer.clear();
    m_animProgram.clear();
    m_initProgram.clear();
    m_registered.clear();
    m_memberSizes.clear();
    // Cleared after the three programs, since steps with more than 3 arguments point into these
    // lists.
    m_argumentSizeLists.clear();
    m_compileFailed = false;
    // The collection works on the memory of m_storage, so it is emptied before that memory is
    // released.
    m_collection->Clear();
    m_storage.clear();
    m_storage.shrink_to_fit();

    bool newHost = true;
    // The lock succeeds only while some system holds the shared state. Otherwise this system makes
    // a new one and, in shared mode, publishes it for those that follow.
    std::shared_ptr<TScript> sharedHost = m_shared ? g_sharedHost.lock() : nullptr;
    if (sharedHost) {
        // A system bound again while it already uses the shared state keeps it. Releasing it here
        // could destroy or clear what is about to be used.
        if (m_script != sharedHost) {
            ReleaseHost();
            m_script = std::move(sharedHost);
        }
        newHost = false;
    } else {
        ReleaseHost();
        m_script = std::make_shared<TScript>();
        lua_State* L = m_script->GetLuaState();
        // A Lua 5.1 library opener expects the library's name as its argument and is called
        // through Lua, not directly from C.
        lua_pushcfunction(L, luaopen_math);
        lua_pushstring(L, LUA_MATHLIBNAME);
        lua_call(L, 1, 0);
    }

    lua_State* L = m_script->GetLuaState();
    if (m_shared) {
        // The velocity of the previous binding is dropped before the scope below would swap it
        // into the global, so the effect starts with none.
        luaL_unref(L, LUA_REGISTRYINDEX, m_velocity);
        m_velocity = LUA_REFNIL;
    }
    TActiveScope active(this);
    if (newHost) {
        // Handles refer to this one table, so fields that a script adds to it later also work for
        // handles made earlier.
        lua_newtable(L);
        lua_setfield(L, LUA_GLOBALSINDEX, kMemberMetatable);
        BindParticleRandomFunctions(L);
        if (m_shared) {
            g_sharedHost = m_script;
        }
    }
    // Each entry with a constructor gets a Lua function of its name that only wraps its arguments:
    // an entry fVec gives "function fVec(...) return CreateValue('fVec',{...}); end". CreateValue
    // is looked up when the function is called, so it need not exist yet.
    for (int32_t i = 0; i < kParticleFactoryCount; ++i) {
        const TParticleFactoryEntry& entry = kParticleFactories[i];
        if (!entry.constructor) continue;
        m_script->DoLuaString(
            FormatString("function %s(...) return CreateValue('%s',{...}); end", entry.name, entry.name));
    }
    RegisterNatives();
    // A joined state had this chunk run when it was made, so only a new host runs it.
    if (newHost) {
        RunQuietly(scripts::kParticlesLua.text, scripts::kParticlesLua.size, scripts::kParticlesLua.name);
    }
    // Counting starts at 0 right before the renderer's init string, so the members it allocates
    // lie at the front of the record, where CreateParticles copies the default record.
    m_floatsPerParticle = 0;
    TString init;
    m_renderer->InitString(init);
    RunQuietly(init.CStr(), static_cast<size_t>(init.ByteLength()), kInitStringChunk);
}

// The support chunk and the renderer's init string run without any report.
void TLuaParticleSystem::RunQuietly(const char* text, size_t size, const char* chunkName) {
    lua_State* L = m_script->GetLuaState();
    const int top = lua_gettop(L);
    // Results and error messages alike stay on the stack here, and resetting the top drops both.
    if (luaL_loadbuffer(L, text, size, chunkName) == 0) lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
}

// The k-th functor gets offset -k, which keeps it apart from record members, whose offsets start
// at 0: the third is -3 and GetRegisteredFunction(3) finds it. A refusal returns 0, which is no
// functor's offset.
int32_t TLuaParticleSystem::RegisterFunction(const TString& name, TParticleFunction* functor) {
    // Offsets are 16-bit: -32768 names the last functor there can be.
    if (!functor || m_registered.size() >= 32768) return 0;
    m_registered.push_back(functor);
    const int32_t offset = -static_cast<int32_t>(m_registered.size());
    const TParticleMember member{static_cast<int16_t>(offset), functor->ResultSize(0, nullptr)};
    lua_State* L = m_script->GetLuaState();
    PushMemberHandle(L, member);
    lua_setfield(L, LUA_GLOBALSINDEX, name.CStr());
    functor->SetName(name);
    return offset;
}

// k is the offset without its sign, counted from 1, hence the step back by one for the vector.
TParticleFunction* TLuaParticleSystem::GetRegisteredFunction(int32_t k) const {
    if (k < 1 || k > static_cast<int32_t>(m_registered.size())) return nullptr;
    return m_registered[static_cast<size_t>(k - 1)];
}

// Binding again does not reset the flag, so the single report covers the system's whole life.
bool TLuaParticleSystem::TakeFailureReport() {
    if (m_failureReported) return false;
    m_failureReported = true;
    return true;
}

void TLuaParticleSystem::ReportScriptFailure(const TString& message) {
    if (TakeFailureReport()) TFailure::Report(message);
}

// ---- Running the effect ----

bool TLuaParticleSystem::Load(const TString& name) {
    TActiveScope active(this);
    m_spawnAccumulator = 0.0f;
    // Text is run as it stands, and Load goes on to return true even if that text fails.
    if (name.Find(".lua") < 0) {
        m_script->DoLuaString(name);
    } else {
        if (!FileExists(name)) return false;
        const int32_t slash = name.FindChar('/', kSearchBackward);
        // "fx/fire/a.lua" gives the folder "fx/fire/" and the search path "fx/fire/?;fx/?". A name
        // without a slash gives an empty folder and the path "?;fx/?".
        m_folder = slash >= 0 ? name.Substr(0, slash + 1) : TString();
        const TString path = m_folder + "?;fx/?";
        m_script->SetPackagePath(path);
        TString error;
        m_code = TScriptCode::Get(name, path, &error);
        lua_State* L = m_script->GetLuaState();
        const int top = lua_gettop(L);
        if (!m_code) {
            PushString(L, error);
            LogLuaError(L, -1);
            lua_settop(L, top);
            return false;
        }
        const TString chunk = m_code->GetCode();
        if (luaL_loadbuffer(L, chunk.CStr(), static_cast<size_t>(m_code->GetSize()), name.CStr()) != 0) {
            LogLuaError(L, -1);
            lua_settop(L, top);
            return false;
        }
        // A run error is logged by the host's message handler; the effect keeps what ran before it.
        m_script->RunFunction(0, 0);
        lua_settop(L, top);
    }
    // The next effect loaded into the shared state will overwrite the global Update, so this
    // system keeps its own under its number, such as Update3.
    if (m_shared) m_script->DoLuaString(FormatString("Update%d=Update", m_systemNumber));
    m_done = false;
    return true;
}

void TLuaParticleSystem::Update(int32_t elapsedMs) {
    {
        // The scope closes before the particles are stepped, as only the script call needs an
        // active system. Particles the script emits here get their first anim step in the same
        // call.
        TActiveScope active(this);
        const double seconds = elapsedMs / 1000.0;
        if (m_shared) {
            m_script->DoLuaString(FormatString("Update%d(%f);", m_systemNumber, seconds));
        } else {
            // The time travels as text with six decimals: 40 ms becomes "Update(0.040000);".
            m_script->DoLuaString(FormatString("Update(%f);", seconds));
        }
    }
    StepParticles(elapsedMs);
}

void TLuaParticleSystem::SetUpParticleView(TParticleValueStore& view) {
    // Members allocated after the pool was made are not in its records.
    const int32_t poolFloats = m_collection->GetFloatsPerParticle();
    // Counts the leading members that fit whole into a pool record. With sizes 2, 1 and 4 and a
    // pool made at 3 floats, the first two fit and the third is left out.
    int32_t members = 0, floats = 0;
    while (members < static_cast<int32_t>(m_memberSizes.size()) &&
           floats + m_memberSizes[static_cast<size_t>(members)] <= poolFloats) {
        floats += m_memberSizes[static_cast<size_t>(members)];
        ++members;
    }
    // The view reads the sizes in place, so m_memberSizes must not grow while a view is in use.
    // The callers set view.data for each particle.
    view.sizes = m_memberSizes.data();
    view.Load(0, view.sizes, members);
    view.capacity = view.count;
}

void TLuaParticleSystem::StepParticles(int32_t elapsedMs) {
    if (m_collection->GetCount() == 0) return;
    TParticleStackFrame frame(this);
    TParticleValueStore view;
    SetUpParticleView(view);
    // A negative time would wrap to a huge unsigned value, so it counts as 0.
    view.time = static_cast<uint32_t>(std::max(elapsedMs, 0));
    const TParticleList live = m_collection->GetLiveList();
    for (auto it = live.begin(); it != live.end();) {
        const auto current = it;
        // The iterator moves on before the program runs, because freeing the particle takes its
        // entry out of the list.
        ++it;
        view.data = *current;
        RunParticleProgram(m_animProgram, view, frame.GetStack());
        if (!view.alive) m_collection->Free(current);
    }
}

void TLuaParticleSystem::CreateParticles(double count) {
    // Returning before the count is added means that requests made without a pool are not saved up
    // for a later one.
    if (m_collection->GetCapacity() == 0) return;
    // An infinite count would stay in the accumulator for good, and a NaN would make the loop's
    // test false from then on, so no particle would be made again.
    if (!std::isfinite(count)) {
        ReportScriptFailure(FormatString("CreateParticles: %f particles refused", count));
        return;
    }
    m_spawnAccumulator += static_cast<float>(count);
    TParticleStackFrame frame(this);
    TParticleValueStore view;
    SetUpParticleView(view);
    view.time = 0;
    const int32_t floats = m_collection->GetFloatsPerParticle();
    // A pool record may be shorter than the renderer's default record; the copy must not run past
    // it.
    const int32_t defaults = std::min(m_renderer->GetDefaultRecordSize(), floats);
    // Any positive rest makes a whole particle and leaves a debt. A count of 2.5 makes three and
    // leaves -0.5; a count of 0.25 makes one at the first call and the next at the fifth.
    while (m_spawnAccumulator > 0.0f) {
        m_spawnAccumulator -= 1.0f;
        float* record = m_collection->Add();
        // What is still owed stays for the next call: with 10 wanted and 4 records free, the fifth
        // try ends the loop with 5 left.
        if (!record) break;
        // Members beyond the default record start at 0, whatever the record held before.
        std::memset(record, 0, static_cast<size_t>(floats) * sizeof(float));
        if (defaults > 0) {
            std::memcpy(record, m_renderer->GetDefaultRecord(),
                        static_cast<size_t>(defaults) * sizeof(float));
        }
        view.data = record;
        RunParticleProgram(m_initProgram, view, frame.GetStack());
    }
}

bool TLuaParticleSystem::Draw(const TVec3& origin) {
    if (m_collection->GetCount() == 0) return false;
    // Records too short for the renderer's members (their allocation failed) are not drawn.
    if (m_collection->GetFloatsPerParticle() < m_renderer->GetDefaultRecordSize()) return false;
    m_renderer->Render(origin, m_alpha, m_collection->GetLiveList(), m_collection->GetCapacity());
    return true;
}

bool TLuaParticleSystem::SetNumParticles(int32_t count) {
    // The 64-bit product cannot overflow before it is tested. 262144 particles of 64 floats make
    // 16777216, just the limit. The caller must rule out a negative count.
    const int64_t floats = static_cast<int64_t>(count) * m_floatsPerParticle;
    if (floats > kMaxPoolFloats) return false;
    m_storage.assign(static_cast<size_t>(floats), 0.0f);
    // Shrinking may move the floats, so it has to come before the collection is given their
    // address.
    m_storage.shrink_to_fit();
    m_collection->SetCapacity(count, m_floatsPerParticle, m_storage.data());
    return true;
}

// ---- Natives ----

int TLuaParticleSystem::LuaSetRendererOption(lua_State* L, int32_t count) {
    const TString name = ToTString(L, 1);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The binding fixes the count: with 2, Lua arguments 2 and 3 are read and the last two values
    // stay 0. An argument that is no number also reads as 0.
    for (int32_t i = 0; i < count && i < 4; ++i) values[i] = static_cast<float>(lua_tonumber(L, 2 + i));
    m_renderer->SetOption(name, values);
    return 0;
}

int TLuaParticleSystem::LuaSetNumParticles(lua_State* L, int32_t) {
    const double value = lua_tonumber(L, 1);
    int32_t count = 0;
    // A number that does not convert never reaches SetNumParticles, and a refused pool leaves the
    // present one as it was.
    if (!ScriptNumberToInt(value, 0, kMaxParticles, &count) || !SetNumParticles(count)) {
        ReportScriptFailure(FormatString("SetNumParticles: a pool of %f particles of %d floats is refused",
                                         value, m_floatsPerParticle));
    }
    return 0;
}

int TLuaParticleSystem::LuaSetTexture(lua_State* L, int32_t) {
    const TString name = ToTString(L, 1);
    TAssetManager* assets = GetAssetManager();
    if (name.IsEmpty() || !assets) return 0;
    // A pending load is waited for; an asset whose load failed does not count.
    auto usable = [](const TAssetPtr& asset) {
        if (!asset) return false;
        if (asset->GetState() == TAsset::kNotLoaded) asset->EnsureLoaded();
        return asset->GetState() != TAsset::kFailed;
    };
    const bool hasFolder = m_folder.NotEmpty();
    const TString inFolder = m_folder + name;
    // Both names are looked up before either is loaded, the plain one first each time. For
    // "spark.png" in "fx/fire/", the second name is "fx/fire/spark.png".
    TAssetPtr asset = assets->FindAsset(name);
    if (!usable(asset) && hasFolder) asset = assets->FindAsset(inFolder);
    if (!usable(asset)) asset = assets->LoadAsset(name, false, hasFolder);
    if (!usable(asset) && hasFolder) asset = assets->LoadAsset(inFolder);
    // The cast below is unchecked, so the class is tested first. If nothing fits, the renderer's
    // texture is not touched.
    if (usable(asset) && asset->IsKindOf(TTexture::GetClassId())) {
        m_renderer->SetTexture(std::static_pointer_cast<TTexture>(asset));
    }
    return 0;
}

int TLuaParticleSystem::LuaCreateParticles(lua_State* L, int32_t) {
    CreateParticles(lua_tonumber(L, 1));
    return 0;
}

int TLuaParticleSystem::LuaAllocate(lua_State* L, int32_t) {
    const double value = lua_tonumber(L, 1);
    int32_t size = 0;
    if (!ScriptNumberToInt(value, 1, kMaxParticleFloats, &size) ||
        m_floatsPerParticle + size > kMaxParticleFloats) {
        ReportScriptFailure(
            FormatString("Allocate: %f more floats refused; a particle holds %d of at most %d", value,
                         m_floatsPerParticle, kMaxParticleFloats));
        return 0;
    }
    // The new member starts where the last one ended: sizes 2 and 3 get offsets 0 and 2 and leave
    // the total at 5. m_memberSizes keeps the same order, which SetUpParticleView relies on.
    const TParticleMember member{static_cast<int16_t>(m_floatsPerParticle), static_cast<uint16_t>(size)};
    m_floatsPerParticle += size;
    m_memberSizes.push_back(static_cast<uint8_t>(size));
    PushMemberHandle(L, member);
    return 1;
}

int TLuaParticleSystem::LuaGetParticleCount(lua_State* L, int32_t) {
    lua_pushinteger(L, m_collection->GetCount());
    return 1;
}

int TLuaParticleSystem::LuaAccumulateInitStream(lua_State*, int32_t) {
    Accumulate(m_initProgram);
    return 0;
}

int TLuaParticleSystem::LuaAccumulateAnimStream(lua_State*, int32_t) {
    Accumulate(m_animProgram);
    return 0;
}

// Appends the buffered statement whole or not at all; either way the buffer and the failure flag
// are reset for the next one.
void TLuaParticleSystem::Accumulate(TParticleProgram& program) {
    // A statement that failed to compile would leave a program whose steps miss their arguments.
    if (!m_compileFailed) {
        for (TParticleProgramStep& step : m_compileBuffer) program.push_back(std::move(step));
    }
    m_compileBuffer.clear();
    m_compileFailed = false;
}

int TLuaParticleSystem::LuaDone(lua_State*, int32_t) {
    // Only the flag changes: the owner sees it through IsDone and decides when to drop the system.
    m_done = true;
    return 0;
}

// ---- The compiler ----

int TLuaParticleSystem::LuaCompileParam(lua_State* L, int32_t) {
    // Cutting the stack to one value fixes the places used below: "cmd" lands at 2 and the
    // parameters at 3.
    lua_settop(L, 1);
    const int type = lua_type(L, 1);
    // Each kind of value appends its step to the compile buffer and returns how many floats it
    // yields; CompileCommand gathers these as argument sizes.
    if (type == LUA_TNUMBER) {
        TParticleProgramStep step;
        step.functor = std::make_shared<FPush<float>>(static_cast<float>(lua_tonumber(L, 1)));
        m_compileBuffer.push_back(std::move(step));
        lua_pushinteger(L, 1);
        return 1;
    }
    if (type == LUA_TUSERDATA) {
        TParticleMember member;
        if (!ToMemberHandle(L, 1, &member)) return 0;
        TParticleProgramStep step;
        step.functor = std::make_shared<FGetParticleParam>(member);
        step.inlineSizes[0] = static_cast<uint8_t>(member.offset);
        step.inlineSizes[1] = static_cast<uint8_t>(member.size);
        m_compileBuffer.push_back(std::move(step));
        lua_pushinteger(L, member.size);
        return 1;
    }
    if (type != LUA_TTABLE) {
        // Nil, strings and other types add no step and count as 0 floats.
        lua_pushinteger(L, 0);
        return 1;
    }

    // A command: a table with "cmd", or with an array element that is not a number.
    lua_pushstring(L, "cmd");
    lua_rawget(L, 1);  // 2: cmd
    bool command = !lua_isnil(L, 2);
    const int length = static_cast<int>(lua_objlen(L, 1));
    // One element that is not a number is enough: {1, 2, 3} is a constant, while {1, member, 3}
    // has to be computed for each particle.
    for (int i = 1; !command && i <= length; ++i) {
        lua_rawgeti(L, 1, i);
        command = lua_type(L, -1) != LUA_TNUMBER;
        lua_pop(L, 1);
    }
    if (!command) {
        // An empty table or one of more than 4 numbers yields no step and no result.
        if (length < 1 || length > 4) return 0;
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < length; ++i) {
            lua_rawgeti(L, 1, i + 1);
            values[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        TParticleProgramStep step;
        switch (length) {
            case 1:
                step.functor = std::make_shared<FPush<float>>(values[0]);
                break;
            case 2:
                step.functor = std::make_shared<FPush<TVec2>>(TVec2(values[0], values[1]));
                break;
            case 3:
                step.functor = std::make_shared<FPush<TVec3>>(TVec3(values[0], values[1], values[2]));
                break;
            default:
                step.functor =
                    std::make_shared<FPush<TVec4>>(TVec4(values[0], values[1], values[2], values[3]));
                break;
        }
        m_compileBuffer.push_back(std::move(step));
        lua_pushinteger(L, length);
        return 1;
    }

    int status = 0;
    uint8_t size = 0;
    {
        TString name;
        if (lua_isstring(L, 2)) name = ToTString(L, 2);
        if (name.IsEmpty()) {
            // A table without a usable "cmd" is itself the parameter list, so {1, member, 3}
            // compiles like fVec(1, member, 3).
            name = "fVec";
            lua_pushvalue(L, 1);
        } else {
            lua_pushstring(L, "params");
            lua_rawget(L, 1);
        }
        // 3: the parameters
        status = CompileCommand(L, name, 3, &size);
    }
    // Raised only now, with nothing left in this frame that a jump past it would skip.
    if (status > 1) return lua_error(L);
    if (status == 1) return 0;
    lua_pushinteger(L, size);
    return 1;
}

// Compiles the parameters (the Lua function CompileParameters, which calls back here for each), then
// appends the command's step. 0 with the step's size; 1 when nothing was compiled; else the Lua error
// code with the error value on top.
int TLuaParticleSystem::CompileCommand(lua_State* L, const TString& name, int paramsIndex, uint8_t* size) {
    // Missing parameters become an empty table, which compiles as a command without arguments.
    if (!lua_istable(L, paramsIndex)) {
        lua_newtable(L);
        lua_replace(L, paramsIndex);
    }
    const size_t count = lua_objlen(L, paramsIndex);
    // The sizes array below holds kMaxEntries values, so a longer list must stop here.
    if (count > TParticleValueStore::kMaxEntries) {
        m_compileFailed = true;
        ReportScriptFailure(FormatString("%s: %d arguments refused", name, static_cast<int32_t>(count)));
        return 1;
    }
    PushRawGlobal(L, "CompileParameters");
    lua_pushvalue(L, paramsIndex);
    // The parameters' steps enter the buffer during this call, before the command's own: f(member,
    // 2) becomes "get member, push 2, f". The protected call keeps a Lua error from jumping over
    // the C++ objects alive here and in the caller.
    const int status = lua_pcall(L, 1, 1, 0);
    // Lua's error codes start at 2, which leaves 1 free to mean that nothing was compiled.
    if (status != 0) {
        m_compileFailed = true;
        return status;
    }
    const int sizesIndex = lua_gettop(L);
    uint8_t sizes[TParticleValueStore::kMaxEntries] = {};
    if (lua_istable(L, sizesIndex)) {
        for (size_t i = 0; i < count; ++i) {
            lua_rawgeti(L, sizesIndex, static_cast<int>(i + 1));
            int32_t value = 0;
            // A size that is missing or outside 0 to 255 stays 0.
            if (ScriptNumberToInt(lua_tonumber(L, -1), 0, 255, &value))
                sizes[i] = static_cast<uint8_t>(value);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, paramsIndex);

    const TParticleFactory factory = FindParticleFactory(name);
    if (!factory) {
        // Through the alert function itself: the name is the script's text and must not become code.
        PushRawGlobal(L, "_ALERT");
        PushString(L, "Type not found: " + name);
        lua_pcall(L, 1, 0, 0);
        lua_settop(L, paramsIndex);
        m_compileFailed = true;
        return 1;
    }
    TParticleFunction* functor = factory();
    if (!functor) {
        m_compileFailed = true;
        return 1;
    }
    TParticleProgramStep step;
    // The step takes ownership at once, so the functor is freed even if something below throws.
    step.functor.reset(functor);
    step.argumentCount = static_cast<uint8_t>(count);
    // Up to 3 sizes fit in the step itself; longer lists get an array of their own.
    if (count <= 3) {
        std::memcpy(step.inlineSizes, sizes, count);
    } else {
        auto list = std::make_unique<uint8_t[]>(count);
        std::memcpy(list.get(), sizes, count);
        // The step only borrows the array. Growth of m_argumentSizeLists moves the owning
        // pointers, not the arrays, so the address stays valid until the next binding.
        step.moreSizes = list.get();
        m_argumentSizeLists.push_back(std::move(list));
    }
    *size = functor->ResultSize(step.argumentCount, step.ArgumentSizes());
    m_compileBuffer.push_back(std::move(step));
    return 0;
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "game/vp/fx_sprite.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_table.h"

using namespace QN50;

namespace {

// Every FX sprite alive. With one Lua state shared by all effects ("lpsonescript"), "gParent" may still
// name a sprite that has gone, so "CreateFx" takes only a sprite that is listed here.
std::unordered_set<const TFxSprite*>& LiveSprites() {
    // Built on first use, so a sprite constructed during static initialisation still finds a ready
    // set.
    static std::unordered_set<const TFxSprite*> live;
    return live;
}

// Not an owner: the task's constructor sets it and its destructor clears it, while the platform's
// task manager holds the object.
TFxSpriteAnimTask* g_task = nullptr;

}  // namespace

// ---- Emitter functors ----

bool TEmitterFunction::Execute(TParticleValueStore&, TParticleValueStack& stack) {
    // The two floats pushed must match ResultSize, and they are the same for every particle
    // because the particle's own store is ignored.
    const float values[2] = {value.x, value.y};
    stack.Push(values, 2);
    return true;
}

// ---- TFxSprite ----

std::shared_ptr<TFxSprite> TFxSprite::Create(int32_t layer, const TString& effect, TFxSpriteAnimTask* task) {
    auto sprite = std::make_shared<TFxSprite>(layer);
    lua_State* L = sprite->m_particles.GetLuaState();
    if (L) sprite->BindLuaFunctions(L);
    // The folder is the part before the slash: "fire/big" gives "fire", and a plain "fire" is its
    // own folder. LuaCreateFx puts it in front of nested names, so "smoke" becomes "fire/smoke".
    const int32_t slash = effect.FindChar('/');
    sprite->m_effectFolder = slash >= 0 ? effect.Substr(0, slash) : effect;
    if (L) {
        // The global is set before Load, so a "CreateFx" call made while the script loads already
        // finds this sprite as its parent.
        lua_pushlightuserdata(L, sprite.get());
        lua_setglobal(L, "gParent");
    }
    if (!effect.IsEmpty()) sprite->Load(task, effect, false);
    return sprite;
}

TFxSprite::TFxSprite(int32_t layer) : TSprite(layer) {
    LiveSprites().insert(this);
}

TFxSprite::~TFxSprite() {
    LiveSprites().erase(this);
}

std::shared_ptr<TFxSprite> TFxSprite::SharedThis() {
    // Gives null instead of throwing while no shared pointer owns the sprite, as in its
    // constructor and destructor.
    return std::static_pointer_cast<TFxSprite>(weak_from_this().lock());
}

bool TFxSprite::Load(TFxSpriteAnimTask* task, const TString& effect, bool rebind) {
    std::shared_ptr<TFxSprite> self = SharedThis();
    if (rebind) {
        // Holds the sprite back from the task's stepping until it is drawn again.
        m_drawn = false;
        m_particles.BindScriptApi();
    }
    if (effect.IsEmpty()) return true;
    // The addresses of the members are registered, before the script is loaded, so the values Draw
    // writes later are the ones the expressions read.
    m_particles.RegisterFunction(&m_locus, "dLocus");
    m_particles.RegisterFunction(&m_up, "dUp");
    if (!m_particles.Load(effect)) return false;
    // Reached only after a successful load; a failure keeps the previous name and adds nothing to
    // the task.
    m_effectName = effect;
    if (!task) task = TFxSpriteAnimTask::GetInstance();
    if (task && self) task->Insert(self);
    return true;
}

int TFxSprite::LuaCreateFx(lua_State* L) {
    const int top = lua_gettop(L);
    double x = 0.0, y = 0.0, layerValue = 0.0;
    TString spec;
    // The height check comes first because index -1 is not valid on an empty stack.
    if (top > 0 && lua_istable(L, -1)) {
        lua_pushvalue(L, -1);
        TLuaTable table(L);
        y = table.GetNumber("y", 0.0);
        x = table.GetNumber("x", 0.0);
        layerValue = table.GetNumber("layer", 0.0);
        spec = table.GetString("spec", TString());
    }
    lua_getglobal(L, "gParent");
    auto* parent = static_cast<TFxSprite*>(lua_touserdata(L, -1));
    lua_settop(L, top);
    // The pointer is only looked up by address here and must not be dereferenced before this test,
    // since the global can outlast its sprite.
    if (!parent || !LiveSprites().count(parent)) {
        Log("CreateFx: the parent effect is gone");
        return 0;
    }
    int32_t layer = 0;
    // A layer that cannot be converted to a 32-bit integer falls back to 0.
    if (!ScriptNumberToInt(layerValue, INT32_MIN, INT32_MAX, &layer)) layer = 0;
    if (!parent->m_effectFolder.IsEmpty()) spec = parent->m_effectFolder + "/" + spec;

    std::shared_ptr<TFxSprite> child = Create(layer, spec);
    child->GetSpec().transform.rows[2] = TVec3(static_cast<float>(x), static_cast<float>(y), 1.0f);
    // If the parent has no owner the child is attached nowhere and goes when this function
    // returns, as the task keeps only a weak reference.
    if (std::shared_ptr<TFxSprite> owner = parent->SharedThis()) {
        owner->AddChild(child, false);
    }
    lua_settop(L, top);
    return 0;
}

void TFxSprite::Draw(const TDrawSpec& parent, int32_t depth) {
    if (!IsVisible()) return;
    const TDrawSpec combined = TDrawSpec::Concat(GetSpec(), parent);
    // Both natives are refreshed before the base class draws, so the particles see this frame's
    // transform. An identity transform gives up as (0, -1), the same as the initial value.
    m_locus.value = TVec2(combined.transform.rows[2].x, combined.transform.rows[2].y);
    m_up.value = TVec2(combined.transform.rows[1].x, -combined.transform.rows[1].y);
    m_drawn = true;
    TSprite::Draw(parent, depth);
}

void TFxSprite::DrawSelf(const TDrawSpec& spec) {
    TSprite::DrawSelf(spec);
    // The specification is not handed to the particles; the sprite's transform reaches them only
    // through "dLocus" and "dUp".
    m_particles.Draw(m_position);
}

// ---- TFxSpriteAnimTask ----

TFxSpriteAnimTask* TFxSpriteAnimTask::GetInstance() {
    if (g_task) return g_task;
    TPlatform* platform = TPlatform::Instance();
    if (!platform) {
        Log("TFxSpriteAnimTask: no platform to run the effects");
        return nullptr;
    }
    // The constructor records the task in g_task and AddTask hands it to the platform, so it is
    // not deleted here.
    auto* task = new TFxSpriteAnimTask();
    platform->AddTask(task);
    task->SetTimer(kPeriodMs, 1);
    return task;
}

TFxSpriteAnimTask* TFxSpriteAnimTask::Find() {
    return g_task;
}

TFxSpriteAnimTask::TFxSpriteAnimTask() : m_lastRun(GetTime()) {
    g_task = this;
}

TFxSpriteAnimTask::~TFxSpriteAnimTask() {
    // The test keeps a task that is destroyed late from clearing the pointer to a newer one.
    if (g_task == this) g_task = nullptr;
}

bool TFxSpriteAnimTask::Step() {
    const uint32_t now = GetTime();
    // 30 ms since the last run gives 2 steps; 100 ms gives 8, cut to 4. The unsigned subtraction
    // stays right when the millisecond counter wraps.
    const uint32_t steps = std::min((now - m_lastRun) / kStepMs, kMaxSteps);
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        std::shared_ptr<TFxSprite> sprite = it->lock();
        if (!sprite || sprite->GetParticles().IsDone()) {
            // The local shared pointer keeps the sprite alive through the detaching below, even if
            // the parent held the last other reference.
            it = m_sprites.erase(it);
            if (sprite && sprite->GetParent()) sprite->GetParent()->RemoveChild(sprite);
            continue;
        }
        if (steps > 0 && sprite->IsDrawn()) {
            // Should a script create a nested effect here, its insertion into the set leaves this
            // loop's iterator valid.
            for (uint32_t i = 0; i < steps; ++i) sprite->GetParticles().Update(static_cast<int32_t>(kStepMs));
        }
        ++it;
    }
    // Time beyond the steps taken is dropped, not carried into the next run.
    m_lastRun = now;
    return !m_sprites.empty();
}

// ---- vpCFxSpriteKV ----

vpCFxSpriteKV::vpCFxSpriteKV(std::shared_ptr<TFxSprite> held) : TFxSprite(0), sprite(std::move(held)) {}

void vpCFxSpriteKV::Draw() {
    if (sprite) sprite->Draw(TDrawSpec(), -1);
}

std::shared_ptr<vpIFxAnimTask> vpCFxSpriteKV::GetAnimTask() {
    // Without a platform the view wraps null, and its SetClock then does nothing.
    return std::make_shared<vpCFxAnimTaskKV>(TFxSpriteAnimTask::GetInstance());
}

vpV3d vpCFxSpriteKV::GetPosition() {
    return sprite ? vpV3d(sprite->GetParticlePosition()) : vpV3d();
}

void vpCFxSpriteKV::SetPosition(const vpV3d& position) {
    if (sprite) sprite->SetParticlePosition(position);
}

vpSpritePtr vpCFxSpriteKV::GetSprite() {
    TSpritePtr held = SpriteCast<TFxSprite>(sprite.get());
    return held ? std::make_shared<vpCSpriteKV>(held) : nullptr;
}

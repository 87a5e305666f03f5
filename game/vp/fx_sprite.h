// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/task.h"
#include "engine/render/lua_particle_system.h"
#include "engine/render/particle_function.h"
#include "engine/render/sprite.h"
#include "game/vp/sprite.h"

struct lua_State;

class TFxSprite;
class TFxSpriteAnimTask;

// A particle native that hands the particle expressions one value of 2 floats of its FX sprite.
class TEmitterFunction : public QN50::TParticleFunction {
public:
    explicit TEmitterFunction(const QN50::TVec2& initial) : value(initial) {}
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 2; }
    // Pushes the value; always true.
    bool Execute(QN50::TParticleValueStore& particle, QN50::TParticleValueStack& stack) override;

    QN50::TVec2 value;
};

// "dLocus": where the FX sprite is on screen.
class TEmitterLocus : public TEmitterFunction {
public:
    QN_CLASS_IDENTITY(TEmitterLocus, TEmitterFunction);
    TEmitterLocus() : TEmitterFunction(QN50::TVec2(400.0f, 300.0f)) {}
};

// "dUp": which way is up for the FX sprite on screen.
class TEmitterUp : public TEmitterFunction {
public:
    QN_CLASS_IDENTITY(TEmitterUp, TEmitterFunction);
    TEmitterUp() : TEmitterFunction(QN50::TVec2(0.0f, -1.0f)) {}
};

// A sprite that runs a Lua particle effect and draws its particles as part of the sprite tree: after its
// texture, between the children behind it and those in front. The effect's script may create nested FX
// sprites with "CreateFx" { x, y, layer, spec } ("spec" relative to the effect's folder), which hang under
// "gParent", the sprite whose script is running. The particle natives "dLocus" and "dUp" follow the
// sprite's transform as last drawn.
//
// Every loaded FX sprite is advanced by the one shared TFxSpriteAnimTask from its first draw until its
// effect reports done; the task then detaches it from its parent. Always held by shared pointer (Create).
// Main thread only.
class TFxSprite : public QN50::TSprite {
public:
    QN_CLASS_IDENTITY(TFxSprite, QN50::TSprite);

    // A new FX sprite on the layer running the effect (none for an empty name). A sprite whose effect fails
    // to load is returned all the same: it draws nothing of its own and is never stepped.
    static std::shared_ptr<TFxSprite> Create(int32_t layer, const QN50::TString& effect,
                                             TFxSpriteAnimTask* task = nullptr);

    explicit TFxSprite(int32_t layer);
    ~TFxSprite() override;

    void Draw(const QN50::TDrawSpec& parent, int32_t depth) override;
    // The texture, then the particles.
    void DrawSelf(const QN50::TDrawSpec& spec) override;

    // Loads the effect and registers the sprite with the task (the shared one when null). With rebind the
    // effect's Lua side is set up afresh first. An empty effect name succeeds without loading anything.
    bool Load(TFxSpriteAnimTask* task, const QN50::TString& effect, bool rebind);
    std::shared_ptr<TFxSprite> SharedThis();

    // The body of "CreateFx".
    int LuaCreateFx(lua_State* L);

    const QN50::TVec3& GetParticlePosition() const { return m_position; }
    void SetParticlePosition(const QN50::TVec3& position) { m_position = position; }
    QN50::TLuaParticleSystem& GetParticles() { return m_particles; }
    const QN50::TString& GetEffectName() const { return m_effectName; }
    const QN50::TString& GetEffectFolder() const { return m_effectFolder; }
    const QN50::TVec2& GetLocus() const { return m_locus.value; }
    const QN50::TVec2& GetUp() const { return m_up.value; }
    bool IsDrawn() const { return m_drawn; }

private:
    // "CreateFx" in the sprite's own particle script (fx_sprite_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    QN50::TVec3 m_position;
    TEmitterLocus m_locus;
    TEmitterUp m_up;
    QN50::TLuaParticleSystem m_particles;
    QN50::TLuaBindingOwner m_binding{this};
    QN50::TString m_effectName;
    QN50::TString m_effectFolder;
    bool m_drawn = false;
};

// The one timed task that advances every FX sprite in fixed 12 ms steps, at most 4 per run, so a stalled
// frame does not burst. It runs every 15 ms (each run due 15 ms after it ran), holds only weak references,
// drops effects that are gone or done, and ends itself when none is left; the next FX sprite makes a new
// one. Owned by the platform's per-frame task manager.
class TFxSpriteAnimTask : public QN50::TAnimTask {
public:
    static constexpr uint32_t kStepMs = 12;
    static constexpr uint32_t kMaxSteps = 4;
    static constexpr int kPeriodMs = 15;

    // The task, made, handed to the platform and armed when there is none.
    static TFxSpriteAnimTask* GetInstance();
    // The task while it exists, else null (never makes one).
    static TFxSpriteAnimTask* Find();

    TFxSpriteAnimTask();
    ~TFxSpriteAnimTask() override;

    bool Step() override;
    void Insert(const std::shared_ptr<TFxSprite>& sprite) { m_sprites.insert(sprite); }
    size_t GetCount() const { return m_sprites.size(); }

private:
    std::set<std::weak_ptr<TFxSprite>, std::owner_less<std::weak_ptr<TFxSprite>>> m_sprites;
    uint32_t m_lastRun;
};

// An FX sprite as the game sees it.
class vpIFxSprite {
public:
    // Draws the sprite and its descendants under an identity specification.
    virtual void Draw() = 0;
    virtual std::shared_ptr<vpIFxAnimTask> GetAnimTask() = 0;
    // Where the particles are drawn (not the sprite's transform).
    virtual vpV3d GetPosition() = 0;
    virtual void SetPosition(const vpV3d& position) = 0;
    virtual ~vpIFxSprite() = default;
};

// Its own FX sprite part (layer 0, never loaded) serves identity only; every operation acts on the held
// FX sprite.
class vpCFxSpriteKV : public TFxSprite, public vpIFxSprite {
public:
    QN_CLASS_IDENTITY(vpCFxSpriteKV, TFxSprite);

    explicit vpCFxSpriteKV(std::shared_ptr<TFxSprite> sprite);

    void Draw() override;
    std::shared_ptr<vpIFxAnimTask> GetAnimTask() override;
    vpV3d GetPosition() override;
    void SetPosition(const vpV3d& position) override;

    // A vp sprite view sharing ownership of the held FX sprite (empty when there is none): how an effect
    // is attached with vpISprite::AddChild.
    vpSpritePtr GetSprite();

    std::shared_ptr<TFxSprite> sprite;
};

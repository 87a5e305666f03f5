// SPDX-License-Identifier: MIT
#pragma once

#include "player/elements/particle_system.h"
#include "player/scene/element.h"

#include <memory>

namespace zp {

// Room for the particles of one effect.
constexpr int kEffectParticles = 5000;

// Places one particle system, described by EffectFN, in the element tree.
class TZPEffect : public TZPElement {
public:
    explicit TZPEffect(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // The particle description's name (a file beside the program or a store entry); setting it makes a new
    // particle system with that description.
    const std::string& EffectFN() const { return effectFN_; }
    void SetEffectFN(const std::string& v);
    // Time factor: each tick advances the system by DAnim / ticks per second.
    double DAnim() const { return dAnim_; }
    bool Active() const { return active_; }
    // Starts the emission, or stops it letting the live particles die out.
    void SetActive(bool v);
    uint32_t HxColor() const { return colour_; }
    const TZPScript& ExStart() const { return exStart_; }
    // nullptr until EffectFN is set.
    TXParticleSystem* System() const { return system_.get(); }

    // AnimStart: active, then exStart under the name of the event that is running.
    void Start();
    // AnimStop.
    void Stop() { SetActive(false); }
    // AnimBreak: every particle goes at once.
    void Break();
    // ProcEf: the system moves on by `ticks` logic ticks at the effect's speed.
    void Advance(double ticks);
    void EffectStart() override { Start(); }
    void EffectStop() override { Stop(); }
    void EffectBreak() override { Break(); }
    void EffectAdvance(double ticks) override { Advance(ticks); }

    // The emitter follows the element; live particles stay where they are.
    void SetX(int32_t v) override;
    void SetY(int32_t v) override;
    // An active effect starts its emission again at the new place.
    void SetPos(int32_t x, int32_t y) override;
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // The system moves on a tick (visible or not); an active effect whose emission is over and whose last
    // particle has died stops.
    void Process() override;
    void LoadResources() override;

private:
    void TakeTexture();

    std::unique_ptr<TXParticleSystem> system_;
    std::string effectFN_;
    double dAnim_ = 0;
    bool active_ = false;
    uint32_t colour_ = 0xFFFFFF;
    TZPScript exStart_;
};

}  // namespace zp

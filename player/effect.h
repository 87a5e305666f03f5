// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

namespace zp {

// Places one particle system, described by EffectFN, in the element tree.
class TZPEffect : public TZPElement {
public:
    explicit TZPEffect(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // The particle description's name (a file or a store entry).
    const std::string& EffectFN() const { return effectFN_; }
    void SetEffectFN(const std::string& v) { effectFN_ = v; }
    // Time factor: each tick advances the system by DAnim / ticks per second.
    double DAnim() const { return dAnim_; }
    bool Active() const { return active_; }
    void SetActive(bool v) { active_ = v; }
    uint32_t HxColor() const { return colour_; }
    const TZPScript& ExStart() const { return exStart_; }

private:
    std::string effectFN_;
    double dAnim_ = 0;
    bool active_ = false;
    uint32_t colour_ = 0xFFFFFF;
    TZPScript exStart_;
};

}  // namespace zp

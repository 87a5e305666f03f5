// SPDX-License-Identifier: MIT
#include "shim/canvas/draw_fx.h"

#include <atomic>

#include "shim/log/log.h"

namespace shim::canvas {

// Unpacks draw effect codes into blends, checking each index before its cast so that no value
// outside the enums gets out. Code 1284 is 0x504: source 4 (SrcAlpha), destination 5
// (InvSrcAlpha), operation 0 (Add).
bool DecodeDrawFx(uint32_t code, TBlend* blend) {
    const uint32_t source = code & 0xFF;
    const uint32_t dest = (code >> 8) & 0xFF;
    const uint32_t op = (code >> 16) & 0xFF;
    if (source >= kBlendFactorCount || dest >= kBlendFactorCount || op >= kBlendOpCount) return false;
    blend->source = static_cast<EBlendFactor>(source);
    blend->dest = static_cast<EBlendFactor>(dest);
    blend->op = static_cast<EBlendOp>(op);
    return true;
}

TBlend BlendOfDrawFx(uint32_t code) {
    TBlend blend;
    if (DecodeDrawFx(code, &blend)) return blend;
    static std::atomic<bool> logged{false};
    // The exchange lets one caller log, even when several threads meet such codes at once.
    if (!logged.exchange(true)) {
        Log("Canvas: draw effect code %u names no blend (factor above 10 or operation above 4); drawn as %u, "
            "and so are later ones",
            code, kFxAlphaBlend);
    }
    DecodeDrawFx(kFxAlphaBlend, &blend);
    return blend;
}

}  // namespace shim::canvas

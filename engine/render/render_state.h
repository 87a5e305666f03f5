// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/light.h"
#include "engine/render/texture.h"

namespace QN50 {

// One complete set of the engine's render states. The back end keeps two: the pending block that effects
// and the front end write, and the applied block that mirrors the device.
struct TRenderState {
    static constexpr int32_t kUnknown = -1;       // shade, blend, filter, address and cull modes
    static constexpr int32_t kUnknownSwitch = 2;  // depth write and test, colour and alpha write
    static constexpr int32_t kAddressStages = 8;

    enum EShadeMode : int32_t {
        kShadeWireframe = 0,
        kShadeFlat = 1,
        kShadeGouraud = 2,
        kShadePerPixel = 3,       // the toon lighting programs, for format-0 vertices
        kShadeWireframeOnce = 4,  // wireframe for the next draw only
    };

    TRenderState() { Invalidate(); }

    // Every state unknown (and no lights), so that the next apply sends everything.
    void Invalidate();

    int32_t shadeMode;
    int32_t blendMode;
    int32_t filter;                    // stage 0: 0 point, 1 linear
    int32_t addressU[kAddressStages];  // 0 clamp, 1 wrap, 2 mirror
    int32_t addressV[kAddressStages];
    int32_t cullMode;  // 1 none, 2 clockwise, 3 counter-clockwise
    TTexturePtr texture;
    // Applied block only: the texture whose device texture is on stage 0 (a proxy's page).
    TTexturePtr deviceTexture;
    int32_t depthWrite;
    int32_t depthTest;
    int32_t colorWrite;         // 1: colour blended by the blend mode; 0: the target's colour is kept
    int32_t alphaWrite;         // 1: the source alpha replaces the target's; 0: the target's is kept
    TTexturePtr secondTexture;  // stage 2 in per-pixel lighting
    std::vector<TLight> lights;
    TMaterial material;
    // False after Invalidate: a block whose material was never sent does not match any material, a zero
    // one included, so a reset device gets its material again.
    bool materialKnown;
};

}  // namespace QN50

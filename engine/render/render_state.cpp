// SPDX-License-Identifier: MIT
#include "engine/render/render_state.h"

namespace QN50 {

// The constructor relies on this for the first values of the plain integer fields, so a field
// added to the struct needs a line here too. Resetting the textures also drops this block's
// references.
void TRenderState::Invalidate() {
    shadeMode = kUnknown;
    blendMode = kUnknown;
    filter = kUnknown;
    for (int32_t i = 0; i < kAddressStages; ++i) {
        addressU[i] = kUnknown;
        addressV[i] = kUnknown;
    }
    cullMode = kUnknown;
    texture.reset();
    deviceTexture.reset();
    depthWrite = kUnknownSwitch;
    depthTest = kUnknownSwitch;
    colorWrite = kUnknownSwitch;
    alphaWrite = kUnknownSwitch;
    secondTexture.reset();
    lights.clear();
    material = TMaterial();
    materialKnown = false;
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"

namespace QN50 {

// Where, how large, how turned, how tinted and how blended one 2-D draw of a texture or sprite is, and
// how a child's parameters combine with its parent's.
class TDrawSpec {
public:
    enum EFlags : int32_t {
        kFlipHorizontal = 1,
        kFlipVertical = 2,
        kUseSourceRect = 4,     // draw only the source rectangle, not the whole texture
        kUseOrigin = 8,         // the quad's top-left corner lies at minus the origin (else it is centred)
        kFlipByTexCoords = 16,  // mirror by exchanging the corners' texture coordinates
    };
    static constexpr int32_t kInheritBlend = -1;

    // Identity transform with the position as its translation, scaled when the scale is not exactly 1;
    // origin (0, 0), white tint, no source rectangle, blend mode inherited.
    explicit TDrawSpec(const TVec2& position = TVec2(), float alpha = 1.0f, float scale = 1.0f,
                       int32_t flags = 0);

    // The child's spec under its parent's: the child's transform applies first, alphas multiply, the
    // mirror bits (1 and 2) combine by exclusive or, and an inherited blend mode takes the parent's.
    // Tint, origin, source rectangle and the other flags stay the child's.
    static TDrawSpec Concat(const TDrawSpec& child, const TDrawSpec& parent);
    // The same, into `out` (which may be either argument).
    static void Concat(const TDrawSpec& child, TDrawSpec* out, const TDrawSpec& parent);

    TMat3 transform;  // row vectors; the third row is the position
    TVec2 origin;
    TColor tint{1.0f, 1.0f, 1.0f, 1.0f};  // red, green and blue tint the vertices; alpha is the field below
    float alpha = 1.0f;
    TRect sourceRect;
    int32_t flags = 0;
    int32_t blendMode = kInheritBlend;  // 0..6 as the back end numbers them, or kInheritBlend
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/render/draw_spec.h"

namespace QN50 {

// Builds a draw's transform, alpha and flags, and folds a child into its parent: transforms
// multiply child first, alphas multiply.
TDrawSpec::TDrawSpec(const TVec2& position, float alpha_, float scale, int32_t flags_)
    : alpha(alpha_), flags(flags_) {
    if (scale != 1.0f) transform.Scale(scale);
    transform.rows[2] = TVec3(position.x, position.y, 1.0f);
}

TDrawSpec TDrawSpec::Concat(const TDrawSpec& child, const TDrawSpec& parent) {
    TDrawSpec combined = child;
    combined.transform = child.transform * parent.transform;
    combined.alpha = parent.alpha * child.alpha;
    // Flips toggle, so a child and parent both flipped horizontally cancel out. The parent's other
    // flags are not inherited.
    combined.flags = child.flags ^ (parent.flags & (kFlipHorizontal | kFlipVertical));
    if (combined.blendMode == kInheritBlend) combined.blendMode = parent.blendMode;
    return combined;
}

void TDrawSpec::Concat(const TDrawSpec& child, TDrawSpec* out, const TDrawSpec& parent) {
    if (out != nullptr) *out = Concat(child, parent);
}

}  // namespace QN50

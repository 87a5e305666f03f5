// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Draw effect codes: how the canvas blends what it draws onto the target. Bits 0-7 hold the source
// factor index, bits 8-15 the destination factor index, bits 16-23 the operation index; the top byte is
// not looked at.
namespace shim::canvas {

enum class EBlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
};
constexpr int kBlendFactorCount = 11;

enum class EBlendOp : uint8_t { Add, RevSubtract, Subtract, Min, Max };
constexpr int kBlendOpCount = 5;

// Source ONE onto destination ZERO, added: drawn with blending off.
constexpr uint32_t kFxReplace = 1;
// Source alpha onto inverse source alpha: ordinary alpha blending.
constexpr uint32_t kFxAlphaBlend = 1284;
// Source alpha onto ONE: additive.
constexpr uint32_t kFxAdd = 260;

struct TBlend {
    EBlendFactor source = EBlendFactor::One;
    EBlendFactor dest = EBlendFactor::Zero;
    EBlendOp op = EBlendOp::Add;
    bool Off() const {
        return source == EBlendFactor::One && dest == EBlendFactor::Zero && op == EBlendOp::Add;
    }
    bool operator==(const TBlend&) const = default;
};

constexpr uint32_t MakeDrawFx(EBlendFactor source, EBlendFactor dest, EBlendOp op) {
    return static_cast<uint32_t>(source) | static_cast<uint32_t>(dest) << 8 | static_cast<uint32_t>(op) << 16;
}

// The blend a code names; false when a factor index is above 10 or the operation index above 4.
bool DecodeDrawFx(uint32_t code, TBlend* blend);

// What the canvases draw with: the code's blend, or, for a code that names none (scene files and
// particle descriptions are outside input), ordinary alpha blending; the first such code of a run is
// logged.
TBlend BlendOfDrawFx(uint32_t code);

}  // namespace shim::canvas

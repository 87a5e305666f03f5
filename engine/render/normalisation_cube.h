// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// The normalisation cube map of per-pixel lighting: six 128 x 128 images, one per cube face, whose texel
// holds the unit direction d from the cube's centre through that texel as 255 x (d + 1) / 2 per channel
// (red x, green y, blue z, alpha 255), with the faces oriented as the device addresses them.
constexpr int32_t kNormalisationCubeEdge = 128;
constexpr int32_t kNormalisationCubeFaces = 6;

// The images' names, by face in the device's order: positive x, negative x, positive y, negative y,
// positive z, negative z.
extern const char* const kNormalisationImageNames[kNormalisationCubeFaces];

// The texels of one face (0..5, the order above), row by row from the top, as 32-bit blue, green, red,
// alpha values.
std::vector<uint32_t> ComputeNormalisationFace(int32_t face);

// Where the cube's faces come from when the back end builds it after a device reset: the pixels of the
// named image, 128 x 128 in the layout above, or false when the image cannot be had (that face is then
// left as the device made it). The default computes them; image-file support may register the six
// images as memory files and read them back through textures instead.
using TNormalisationImageSource =
    std::function<bool(const TString& imageName, std::vector<uint32_t>* pixels)>;
// An empty source restores the default.
void SetNormalisationImageSource(TNormalisationImageSource source);
bool GetNormalisationImage(const TString& imageName, std::vector<uint32_t>* pixels);

}  // namespace QN50

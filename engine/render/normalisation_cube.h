// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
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

// Makes the six images readable under their names as memory files of the program: PNG files of the
// formula's texels that the program carries.
void RegisterNormalisationImages();
// The texels of a registered image, read back through the file system: 128 x 128 values in the layout
// above; false when the image cannot be read or has another size.
bool ReadNormalisationImage(const TString& imageName, std::vector<uint32_t>* pixels);

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/render/normalisation_cube.h"

#include <cmath>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

namespace {

// Turns the direction through each cube-face texel into a packed colour, and serves the same faces
// as named images. ComputeNormalisationFace works purely from the formula and touches no files.
// RegisterNormalisationImages publishes embedded PNG bytes under the names in
// kNormalisationImageNames, and ReadNormalisationImage decodes one such name back into texels, so
// registration has to come before reading. The face number ties everything together: it selects
// the axis case, the name and the embedded bytes.
uint32_t Channel(float component) {
    const float value = 255.0f * (component + 1.0f) * 0.5f;
    // The negated test also sends NaN to 0, which would otherwise reach the integer cast.
    if (!(value > 0.0f)) return 0;
    // The cast truncates: component 0 gives 127.5 and is stored as 127.
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

}  // namespace

// Entry i must name the same face as case i of ComputeNormalisationFace and entry i of the table
// in RegisterNormalisationImages.
const char* const kNormalisationImageNames[kNormalisationCubeFaces] = {
    "normalize_posx.png", "normalize_negx.png", "normalize_posy.png",
    "normalize_negy.png", "normalize_posz.png", "normalize_negz.png",
};

std::vector<uint32_t> ComputeNormalisationFace(int32_t face) {
    constexpr int32_t n = kNormalisationCubeEdge;
    std::vector<uint32_t> pixels(static_cast<size_t>(n) * n, 0);
    // An unknown face yields a full-size block of zeros, so the result has n x n entries either
    // way.
    if (face < 0 || face >= kNormalisationCubeFaces) return pixels;
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t column = 0; column < n; ++column) {
            // Texel centres in -1..1 across the face: s to the right, t downwards.
            const float s = 2.0f * (static_cast<float>(column) + 0.5f) / n - 1.0f;
            const float t = 2.0f * (static_cast<float>(row) + 0.5f) / n - 1.0f;
            float x = 0.0f, y = 0.0f, z = 0.0f;
            switch (face) {
                case 0:  // +x
                    x = 1.0f, y = -t, z = -s;
                    break;
                case 1:  // -x
                    x = -1.0f, y = -t, z = s;
                    break;
                case 2:  // +y
                    x = s, y = 1.0f, z = t;
                    break;
                case 3:  // -y
                    x = s, y = -1.0f, z = -t;
                    break;
                case 4:  // +z
                    x = s, y = -t, z = 1.0f;
                    break;
                default:  // -z
                    x = -s, y = -t, z = -1.0f;
                    break;
            }
            // The point lies on the cube's surface, where one coordinate is 1 or -1, so the length
            // is at least 1 and the divisions below cannot hit zero.
            const float length = std::sqrt(x * x + y * y + z * z);
            // Face 0, row 0, column 0: s = t = -0.9921875, so the vector is (1, 0.992, 0.992) with
            // length 1.723; the channels become 201, 200, 200 and the texel 0xFFC9C8C8.
            pixels[static_cast<size_t>(row) * n + column] =
                0xFF000000u | Channel(x / length) << 16 | Channel(y / length) << 8 | Channel(z / length);
        }
    }
    return pixels;
}

extern const unsigned char kNormalize_posx_Png[], kNormalize_negx_Png[], kNormalize_posy_Png[],
    kNormalize_negy_Png[], kNormalize_posz_Png[], kNormalize_negz_Png[];
extern const size_t kNormalize_posx_PngSize, kNormalize_negx_PngSize, kNormalize_posy_PngSize,
    kNormalize_negy_PngSize, kNormalize_posz_PngSize, kNormalize_negz_PngSize;

void RegisterNormalisationImages() {
    // Written from the formula by tools/mknormalcube and carried by the program.
    const struct {
        const unsigned char* bytes;
        size_t size;
    } images[kNormalisationCubeFaces] = {
        {kNormalize_posx_Png, kNormalize_posx_PngSize}, {kNormalize_negx_Png, kNormalize_negx_PngSize},
        {kNormalize_posy_Png, kNormalize_posy_PngSize}, {kNormalize_negy_Png, kNormalize_negy_PngSize},
        {kNormalize_posz_Png, kNormalize_posz_PngSize}, {kNormalize_negz_Png, kNormalize_negz_PngSize},
    };
    for (int32_t face = 0; face < kNormalisationCubeFaces; ++face) {
        RegisterMemoryFile(kNormalisationImageNames[face], images[face].bytes, images[face].size);
    }
}

bool ReadNormalisationImage(const TString& imageName, std::vector<uint32_t>* pixels) {
    TDecodedImage image;
    if (!image.Load(TDecodedImage::kPng, imageName)) return false;
    // The copy below takes a fixed number of texels, so another size must be turned away first;
    // pixels is left untouched on failure.
    if (image.GetWidth() != kNormalisationCubeEdge || image.GetHeight() != kNormalisationCubeEdge)
        return false;
    const uint32_t* texels = image.GetWords();
    pixels->assign(texels, texels + static_cast<size_t>(kNormalisationCubeEdge) * kNormalisationCubeEdge);
    return true;
}

}  // namespace QN50

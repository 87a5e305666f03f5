// SPDX-License-Identifier: MIT
// mknormalcube: writes the six images of the normalisation cube map, which the program carries.
//
//   mknormalcube FOLDER
//
// FOLDER/normalize_posx.png ... normalize_negz.png, each face's texels from the formula. The images in
// engine/render/data were written so; the renderer's tests check that they still match the formula.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/codecs/image_codecs.h"
#include "engine/render/normalisation_cube.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mknormalcube FOLDER\n");
        return 2;
    }
    for (int32_t face = 0; face < QN50::kNormalisationCubeFaces; ++face) {
        const std::vector<uint32_t> pixels = QN50::ComputeNormalisationFace(face);
        std::vector<uint8_t> png;
        if (!QN50::EncodePngImage(QN50::kNormalisationCubeEdge, QN50::kNormalisationCubeEdge,
                                  QN50::kNormalisationCubeEdge * 4,
                                  reinterpret_cast<const uint8_t*>(pixels.data()), &png)) {
            std::fprintf(stderr, "mknormalcube: face %d cannot be encoded\n", face);
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/" + QN50::kNormalisationImageNames[face];
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "mknormalcube: %s cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

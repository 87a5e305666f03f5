// SPDX-License-Identifier: MIT
// mkdae: writes a large COLLADA document of a tiled ground for load benchmarks and tests.
//
//   mkdae [--skinned] [--size QUADS] [--corner-uvs] [--triangles N] [--material] TILES OUT.dae
//
// Each tile is a geometry of QUADS x QUADS quads (default 128); --skinned binds every tile to a two-joint
// skeleton and adds an animation. --corner-uvs indexes texture coordinates per corner (every corner a
// vertex of its own), --triangles keeps the first N triangles of each tile, --material gives the ground a
// white constant-shaded material so that it draws. Exit status: 0 written, 1 not written, 2 wrong
// arguments.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/dae_writer.h"

int main(int argc, char** argv) {
    QN50::tools::TDaeGridOptions options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string flag = argv[i];
        if (flag == "--skinned") {
            options.skinned = true;
        } else if (flag == "--size" && i + 1 < argc) {
            options.size = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (flag == "--corner-uvs") {
            options.cornerTexCoords = true;
        } else if (flag == "--triangles" && i + 1 < argc) {
            options.triangles = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (flag == "--material") {
            options.material = true;
        } else {
            i = argc;
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: mkdae [--skinned] [--size QUADS] [--corner-uvs] [--triangles N] [--material] TILES "
                     "OUT.dae\n");
        return 2;
    }
    options.tiles = static_cast<int32_t>(std::strtol(argv[i], nullptr, 10));
    const std::string text = QN50::tools::WriteGridDocument(options);
    if (text.empty()) {
        std::fprintf(stderr, "mkdae: 1 to 4096 tiles of 1 to 255 quads a side, no negative triangle count\n");
        return 2;
    }
    std::ofstream out(argv[i + 1], std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkdae: %s was not written\n", argv[i + 1]);
        return 1;
    }
    return 0;
}

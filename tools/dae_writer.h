// SPDX-License-Identifier: MIT
#pragma once

// Writes large COLLADA documents for load benchmarks and tests: a ground of square tiles, each tile a
// geometry of size x size quads (positions with a gentle wave, one normal per vertex, texture coordinates)
// drawn as one triangle group, all instanced by one visual scene. Skinned, every tile is bound to a
// two-joint skeleton: its rows blend from the first joint to the second, and the scene gets a matrix
// animation.

#include <cstdint>
#include <string>

namespace QN50::tools {

struct TDaeGridOptions {
    int32_t tiles = 1;
    // Quads along a tile's side: (size + 1)^2 positions per tile.
    int32_t size = 128;
    bool skinned = false;
    // Texture coordinates indexed per corner of each triangle, as exporters write them where the texture
    // has seams: every corner is then a vertex of its own, 6 x size^2 of them in a tile's group.
    bool cornerTexCoords = false;
    // A tile's group holds only its first triangles, row by row from the tile's near edge (0: all of them).
    int32_t triangles = 0;
    // A constant-shaded white material on every tile; without it the ground has no effect and draws nothing.
    bool material = false;
};

// The document's text; empty when the options are out of range.
std::string WriteGridDocument(const TDaeGridOptions& options);

}  // namespace QN50::tools

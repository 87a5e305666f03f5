// SPDX-License-Identifier: MIT
#pragma once

// Writes large COLLADA documents for load benchmarks: a ground of square tiles, each tile a geometry of
// size x size quads (positions with a gentle wave, one normal per vertex, texture coordinates) drawn as
// one triangle group, all instanced by one visual scene. Skinned, every tile is bound to a two-joint
// skeleton: its rows blend from the first joint to the second, and the scene gets a matrix animation.

#include <cstdint>
#include <string>

namespace QN50::tools {

struct TDaeGridOptions {
    int32_t tiles = 1;
    // Quads along a tile's side; (size + 1)^2 vertices, at most 65536, per triangle group.
    int32_t size = 128;
    bool skinned = false;
};

// The document's text; empty when the options are out of range.
std::string WriteGridDocument(const TDaeGridOptions& options);

}  // namespace QN50::tools

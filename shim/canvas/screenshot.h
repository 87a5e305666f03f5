// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shim::canvas {

// Writes width x height ARGB pixels (top row first) as a PNG with alpha, through a temporary file
// renamed over `path` (shim::SaveFileAtomically). False, logged, when it cannot.
bool SavePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

// The back buffer of a canvas as a PNG.
class ICanvas;
bool SaveScreenshot(ICanvas& canvas, const std::string& path);

}  // namespace shim::canvas

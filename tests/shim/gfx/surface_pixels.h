// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shim/gfx/device.h"

namespace shim::gfx::test {

// The pixels of a render target (back buffer or render-target texture level) as packed colours, top row
// first, through a system-memory copy; *width and *height when given.
std::vector<uint32_t> ReadSurfacePixels(IGfxDevice& device, const std::shared_ptr<IGfxSurface>& target,
                                        uint32_t* width = nullptr, uint32_t* height = nullptr);

}  // namespace shim::gfx::test

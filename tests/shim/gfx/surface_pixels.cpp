// SPDX-License-Identifier: MIT
#include "tests/shim/gfx/surface_pixels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace shim::gfx::test {

// Copies a render target into a system-memory surface of the same size and format, locks the copy
// and packs its rows into one vector. Failures are reported through EXPECT, and without a copy or
// a lock the pixels stay zero.
std::vector<uint32_t> ReadSurfacePixels(IGfxDevice& device, const std::shared_ptr<IGfxSurface>& target,
                                        uint32_t* width, uint32_t* height) {
    TGfxSurfaceDesc desc;
    EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
    if (width != nullptr) *width = desc.Width;
    if (height != nullptr) *height = desc.Height;
    std::vector<uint32_t> pixels(static_cast<size_t>(desc.Width) * desc.Height);
    std::shared_ptr<IGfxSurface> copy;
    EXPECT_EQ(
        device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy),
        D3D_OK);
    if (!copy) return pixels;
    EXPECT_EQ(device.GetRenderTargetData(target, copy), D3D_OK);
    TGfxLockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    if (locked.pBits == nullptr) return pixels;
    for (uint32_t y = 0; y < desc.Height; ++y) {
        // Rows lie Pitch bytes apart, which can be more than Width * 4, so each is copied by
        // itself. The format must have 4 bytes a pixel.
        std::memcpy(&pixels[static_cast<size_t>(y) * desc.Width],
                    static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    desc.Width * 4);
    }
    copy->UnlockRect();
    return pixels;
}

}  // namespace shim::gfx::test

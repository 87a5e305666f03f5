// SPDX-License-Identifier: MIT
// The hardware cursor on a real X display (Xvfb, SDL's x11 driver): the texture the back end is given
// becomes the cursor the server shows over the window, with its hot spot, and the pointer goes where the
// back end moves it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/texture_data.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/shim/gfx/gl/x11_probe.h"

namespace QN50 {
namespace {

class CursorXvfbTest : public test::RendererGlTest {
protected:
    CursorXvfbTest() { m_shownWindow = true; }
};

TEST_F(CursorXvfbTest, TheCursorTextureAndItsHotSpotReachTheDisplay) {
    // Opaque texels of distinct colours, with a transparent top-right corner.
    const int32_t w = 12, h = 10;
    std::vector<uint32_t> pixels(w * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            pixels[y * w + x] = x >= 8 && y < 3 ? 0u : 0xFF000000u | (x * 20) << 16 | (y * 25) << 8 | 0x40;
        }
    }
    TTexturePtr cursor = TTexture::Create(w, h, true, TTexture::kPlain);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(static_cast<TSurfaceTexture*>(cursor.get())->GetTextureData()->Upload(w, h, pixels.data()));

    BackEnd().SetMousePosition(20, 30);
    BackEnd().SetCursorTexture(cursor, 3, 7);

    shim::gfx::test::TXPointer shown;
    ASSERT_TRUE(shim::gfx::test::ReadXPointer(m_window, &shown)) << "no X display with XFixes";
    EXPECT_EQ(shown.x, 20);
    EXPECT_EQ(shown.y, 30);
    EXPECT_EQ(shown.width, static_cast<uint32_t>(w));
    EXPECT_EQ(shown.height, static_cast<uint32_t>(h));
    EXPECT_EQ(shown.hotX, 3u);
    EXPECT_EQ(shown.hotY, 7u);
    EXPECT_EQ(shown.pixels, pixels);
    EXPECT_EQ(m_log.Count("DX Error"), 0u);
    EXPECT_EQ(m_log.Count("ERROR setting cursor"), 0u);
}

}  // namespace
}  // namespace QN50

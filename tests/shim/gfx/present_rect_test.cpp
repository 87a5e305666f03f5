// SPDX-License-Identifier: MIT
#include "shim/gfx/present_rect.h"

#include <gtest/gtest.h>

namespace shim::gfx {
namespace {

TEST(PresentRect, BackBufferIsScaledToFitCentredWithBarsOnTheLongSide) {
    struct TCase {
        uint32_t bbW, bbH, winW, winH;
        TGfxRect target;
    };
    const TCase cases[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
        // A wider desktop: bars left and right.
        {1024, 768, 1920, 1080, {240, 0, 1680, 1080}},
        {800, 600, 1920, 1080, {240, 0, 1680, 1080}},
        // The back buffer letterboxed to the desktop's ratio fills it (1365 x 768 on 1920 x 1080).
        {1365, 768, 1920, 1080, {0, 0, 1920, 1080}},
        {1024, 819, 1280, 1024, {0, 0, 1280, 1024}},
        // A taller window: bars above and below.
        {1024, 768, 1024, 1024, {0, 128, 1024, 896}},
        {1024, 768, 512, 768, {0, 192, 512, 576}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bbW << "x" << c.bbH << " in " << c.winW << "x" << c.winH);
        const TPresentRect rect = ComputePresentRect(c.bbW, c.bbH, c.winW, c.winH);
        EXPECT_EQ(rect.target, c.target);
    }
}

TEST(PresentRect, WindowPointsMapToBackBufferPixelsAndBack) {
    const TPresentRect rect = ComputePresentRect(1024, 768, 1920, 1080);
    int32_t x = 0, y = 0;
    WindowToBackBuffer(rect, 240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    WindowToBackBuffer(rect, 1679, 1079, &x, &y);
    EXPECT_EQ(x, 1023);
    EXPECT_EQ(y, 767);
    // On the bar left of the picture the point lies left of the back buffer.
    WindowToBackBuffer(rect, 100, 540, &x, &y);
    EXPECT_LT(x, 0);
    EXPECT_EQ(y, 384);
    for (int32_t bx : {0, 1, 511, 1023}) {
        int32_t wx = 0, wy = 0, back = 0, unused = 0;
        BackBufferToWindow(rect, bx, 10, &wx, &wy);
        WindowToBackBuffer(rect, wx, wy, &back, &unused);
        EXPECT_EQ(back, bx);
    }
}

TEST(PresentRect, EmptySizesGiveAnEmptyTarget) {
    EXPECT_EQ(ComputePresentRect(0, 768, 1920, 1080).target, (TGfxRect{}));
    EXPECT_EQ(ComputePresentRect(1024, 768, 0, 0).target, (TGfxRect{}));
}

}  // namespace
}  // namespace shim::gfx

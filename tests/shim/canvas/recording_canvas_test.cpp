// SPDX-License-Identifier: MIT
#include "shim/canvas/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace shim::canvas {
namespace {

// Checks, without a GL context, how draw effect codes decode, where quad corners land and what the
// recording canvas keeps. A recorded call holds its arguments together with the clip, filter and
// target in force when it was made, and texture pixels stay readable afterwards. The last test is
// one sequence on a single canvas, so the order of its state changes and draws decides what each
// record must contain.
TEST(DrawFx, CodesNameTheirFactorsAndOperation) {
    TBlend blend;
    ASSERT_TRUE(DecodeDrawFx(kFxReplace, &blend));
    EXPECT_TRUE(blend.Off());
    ASSERT_TRUE(DecodeDrawFx(kFxAlphaBlend, &blend));
    EXPECT_EQ(blend, (TBlend{EBlendFactor::SrcAlpha, EBlendFactor::InvSrcAlpha, EBlendOp::Add}));
    ASSERT_TRUE(DecodeDrawFx(kFxAdd, &blend));
    EXPECT_EQ(blend, (TBlend{EBlendFactor::SrcAlpha, EBlendFactor::One, EBlendOp::Add}));
    // The two low bytes hold the factors and the third the operation; 0x0A and 0x04 are the last
    // valid values.
    ASSERT_TRUE(DecodeDrawFx(0xFF040A0Au, &blend));  // the top byte is not looked at
    EXPECT_EQ(blend, (TBlend{EBlendFactor::SrcAlphaSat, EBlendFactor::SrcAlphaSat, EBlendOp::Max}));
    // Each code is one past the limit in a single byte. Decoding reports failure, while
    // BlendOfDrawFx falls back to alpha blending.
    for (uint32_t bad : {0x0000000Bu, 0x00000B00u, 0x00050000u}) {
        EXPECT_FALSE(DecodeDrawFx(bad, &blend)) << bad;
        EXPECT_EQ(BlendOfDrawFx(bad),
                  (TBlend{EBlendFactor::SrcAlpha, EBlendFactor::InvSrcAlpha, EBlendOp::Add}));
    }
}

TEST(Quads, RotationTurnsClockwiseOnTheScreen) {
    // The first two arguments are the centre, so the corner offset (+1, -2) ends at (11, 18).
    const TQuad q = RotatedQuad(10, 20, 4, 2, static_cast<float>(M_PI / 2));
    // The top-left corner (-2, -1) turned a quarter clockwise with y downward lands at (+1, -2).
    EXPECT_NEAR(q.p[0].x, 11, 1e-5);
    EXPECT_NEAR(q.p[0].y, 18, 1e-5);
    EXPECT_EQ(RectQuad(1, 2, 3, 4), (TQuad{{{1, 2}, {4, 2}, {4, 6}, {1, 6}}}));
}

TEST(RecordingCanvas, RecordsCallsWithTheirStateAndKeepsTexturePixels) {
    TRecordingCanvas canvas(100, 50);
    std::vector<TArgb> picture(9 * 4);
    // The index sits in the low bits and seven times it in the alpha byte, so both differ for each
    // pixel: pixel 21 is 0x93000015. The largest alpha, 35 * 7 = 245, still fits.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<TArgb>(i | i * 7 << 24);
    std::shared_ptr<TCanvasImage> image = canvas.CreateImage(picture.data(), 9, 4, 3, 2);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->PatternCount(), 6);
    // Pattern 4 is the middle one of the bottom row: picture columns 3..5, rows 2..3, padded to 6 x 4
    // with its edges repeated.
    std::vector<TArgb> padded;
    ASSERT_TRUE(canvas.ReadPixels(image->Pattern(4), padded));
    ASSERT_EQ(padded.size(), 6u * 4u);
    EXPECT_EQ(padded[0], picture[2 * 9 + 3]);
    EXPECT_EQ(padded[1 * 6 + 1], picture[2 * 9 + 3]);
    EXPECT_EQ(padded[1 * 6 + 3], picture[2 * 9 + 5]);
    // The pattern's own pixels fill columns 1 to 3. Column 4 is the border and column 5 comes from
    // rounding 3 + 2 up to an even 6; both repeat the last column.
    EXPECT_EQ(padded[1 * 6 + 5], picture[2 * 9 + 5]);
    EXPECT_EQ(padded[3 * 6 + 3], picture[3 * 9 + 5]);
    // The alpha of a pattern's pixels stays readable without reading the texture back.
    EXPECT_EQ(image->PatternAlpha(4, 2, 1), picture[3 * 9 + 5] >> 24);
    EXPECT_EQ(image->PatternAlpha(0, 0, 0), picture[0] >> 24);
    // Coordinates count within the unpadded 3 x 2 pattern, so x = 3 and y = 2 are already outside.
    // Bad positions and bad pattern numbers give 0.
    for (auto [pattern, x, y] : {std::tuple{4, 3, 0}, {4, 0, 2}, {4, -1, 0}, {6, 0, 0}, {-1, 0, 0}})
        EXPECT_EQ(image->PatternAlpha(pattern, x, y), 0) << pattern << " " << x << " " << y;

    canvas.SetAntialias(true);
    ASSERT_TRUE(canvas.SetClipRect(TRect{-5, 10, 60, 70}));
    // The clip is cut to the 100 x 50 canvas: left -5 becomes 0 and bottom 70 becomes 50.
    EXPECT_EQ(canvas.ClipRect(), (TRect{0, 10, 60, 50}));
    EXPECT_TRUE(canvas.DrawPattern(*image, 4, RectQuad(1, 2, 3, 2), Color4(0x80FFFFFF), kFxAdd));
    std::shared_ptr<TCanvasTexture> target = canvas.CreateTexture(8, 8, ETextureUsage::RenderTarget);
    ASSERT_TRUE(canvas.SetRenderTarget(target));
    canvas.Clear(0x00FFFFFF);
    canvas.FillTriangle({0, 0}, {1, 0}, {0, 1}, 1, 2, 3, kFxAlphaBlend);

    const std::vector<TCanvasCall> patterns = canvas.CallsOf(TCanvasCall::EKind::DrawPattern);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0].image, image.get());
    EXPECT_EQ(patterns[0].pattern, 4);
    EXPECT_EQ(patterns[0].source, (TRectF{0, 0, 3, 2}));
    EXPECT_EQ(patterns[0].drawFx, kFxAdd);
    EXPECT_TRUE(patterns[0].antialias);
    EXPECT_EQ(patterns[0].clip, (TRect{0, 10, 60, 50}));
    EXPECT_EQ(patterns[0].target, nullptr);
    const std::vector<TCanvasCall> triangles = canvas.CallsOf(TCanvasCall::EKind::FillTriangle);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(triangles[0].target, target.get());
    // Switching to the 8 x 8 target replaced the earlier clip with the whole target.
    EXPECT_EQ(triangles[0].clip, (TRect{0, 0, 8, 8}));
    std::vector<TArgb> cleared;
    ASSERT_TRUE(canvas.ReadPixels(target.get(), cleared));
    EXPECT_EQ(cleared, std::vector<TArgb>(64, 0x00FFFFFF));

    // Textures of another canvas are refused.
    TRecordingCanvas other;
    EXPECT_FALSE(other.SetRenderTarget(target));
    EXPECT_FALSE(other.DrawPattern(*image, 0, RectQuad(0, 0, 1, 1), Color4(0), kFxReplace));
    // Six pattern textures and the render target. Dropping the image frees its six although a
    // recorded call still names it, so records must not keep images alive.
    EXPECT_EQ(canvas.LiveTextures(), 7);
    image.reset();
    EXPECT_EQ(canvas.LiveTextures(), 1);
}

}  // namespace
}  // namespace shim::canvas

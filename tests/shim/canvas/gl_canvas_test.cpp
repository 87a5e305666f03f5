// SPDX-License-Identifier: MIT
// The GL canvas drawn offscreen (SDL's offscreen driver, Mesa's llvmpipe) and read back.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "shim/canvas/canvas_window.h"
#include "shim/canvas/screenshot.h"

namespace shim::canvas {
namespace {

// Draws through the GL canvas of a 256 x 256 window, reads the pixels back and compares them with
// values worked out on the CPU. The fixture opens a new window for each test, so clip, filter,
// render target and batch count start afresh, but within a test they carry over from one call to
// the next. The usual path is to draw through Canvas(), fetch a surface with Read and pick pixels
// with At. Blending is held against a separate model in plain arithmetic.
constexpr int kSize = 256;

class GlCanvasTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use m_window without
    // checking it.
    void SetUp() override {
        TWindowOptions options;
        options.width = kSize;
        options.height = kSize;
        options.vsync = false;
        std::string error;
        m_window = TCanvasWindow::Create(options, &error);
        ASSERT_NE(m_window, nullptr) << error;
    }

    TGlCanvas& Canvas() { return m_window->Canvas(); }

    // Null reads the back buffer. The check is an EXPECT because gtest's ASSERT macros return
    // without a value and so do not compile in a function that returns one.
    std::vector<TArgb> Read(const TCanvasTexture* texture = nullptr) {
        std::vector<TArgb> pixels;
        EXPECT_TRUE(Canvas().ReadPixels(texture, pixels));
        return pixels;
    }
    // Rows lie one after another from the top, and `width` must be that of the surface read: in a
    // 64-wide target, (4, 2) is index 2 * 64 + 4 = 132. The index is not range-checked.
    TArgb At(const std::vector<TArgb>& pixels, int x, int y, int width = kSize) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // Fills from the first row on, so `pixels` should hold width * height values. On failure the
    // result may be null, which the EXPECT reports without ending the test.
    std::shared_ptr<TCanvasTexture> Texture(int width, int height, const std::vector<TArgb>& pixels) {
        std::shared_ptr<TCanvasTexture> texture =
            Canvas().CreateTexture(width, height, ETextureUsage::Static);
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(Canvas().WritePixels(*texture, pixels.data(), pixels.size()));
        }
        return texture;
    }

    std::unique_ptr<TCanvasWindow> m_window;
};

// Channels of a colour as 0..1 in the order r, g, b, a.
using TChannels = std::array<double, 4>;
// TArgb holds alpha in the top byte, then red, green and blue. 0x80C08040 gives r 192/255, g
// 128/255, b 64/255 and a 128/255.
TChannels Channels(TArgb c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

// What a blend of source onto destination gives, written out from the factor and operation tables.
TChannels ReferenceBlend(const TChannels& s, const TChannels& d, EBlendFactor sf, EBlendFactor df,
                         EBlendOp op) {
    // Gives one multiplier per channel. The colour factors use each channel's own value, alpha
    // included, while the alpha factors spread one alpha over all four.
    auto factor = [&](EBlendFactor f) -> TChannels {
        switch (f) {
            case EBlendFactor::Zero:
                return {0, 0, 0, 0};
            case EBlendFactor::One:
                return {1, 1, 1, 1};
            case EBlendFactor::SrcColor:
                return s;
            case EBlendFactor::InvSrcColor:
                return {1 - s[0], 1 - s[1], 1 - s[2], 1 - s[3]};
            case EBlendFactor::SrcAlpha:
                return {s[3], s[3], s[3], s[3]};
            case EBlendFactor::InvSrcAlpha:
                return {1 - s[3], 1 - s[3], 1 - s[3], 1 - s[3]};
            case EBlendFactor::DestAlpha:
                return {d[3], d[3], d[3], d[3]};
            case EBlendFactor::InvDestAlpha:
                return {1 - d[3], 1 - d[3], 1 - d[3], 1 - d[3]};
            case EBlendFactor::DestColor:
                return d;
            case EBlendFactor::InvDestColor:
                return {1 - d[0], 1 - d[1], 1 - d[2], 1 - d[3]};
            // The colour channels take the smaller of the source alpha and the room left in the
            // destination alpha; alpha itself is multiplied by 1. With alphas of 128/255 and
            // 192/255, m is min(0.502, 0.247) = 0.247.
            case EBlendFactor::SrcAlphaSat: {
                const double m = std::min(s[3], 1 - d[3]);
                return {m, m, m, 1};
            }
        }
        return {};
    };
    const TChannels fs = factor(sf), fd = factor(df);
    TChannels out{};
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        // Min and Max compare the plain colours and leave the factors out, as GL does.
        switch (op) {
            case EBlendOp::Add:
                v = s[i] * fs[i] + d[i] * fd[i];
                break;
            case EBlendOp::Subtract:
                v = s[i] * fs[i] - d[i] * fd[i];
                break;
            case EBlendOp::RevSubtract:
                v = d[i] * fd[i] - s[i] * fs[i];
                break;
            case EBlendOp::Min:
                v = std::min(s[i], d[i]);
                break;
            case EBlendOp::Max:
                v = std::max(s[i], d[i]);
                break;
        }
        // An 8-bit target holds 0 to 1, so results outside are cut off. RevSubtract with the alpha
        // blending factors on red 192 over 48 at source alpha 128 gives about 24 - 96, which
        // becomes 0.
        out[i] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

TEST_F(GlCanvasTest, EveryFactorAndOperationOfTheDrawEffectCodesBlendsAsItSays) {
    // Each factor as the source factor (onto ZERO), each as the destination factor (under ZERO), and each
    // operation of alpha blending, in a cell of its own: the destination colour drawn without blending,
    // then the source colour with the code.
    struct TCode {
        EBlendFactor source, dest;
        EBlendOp op;
    };
    std::vector<TCode> codes;
    // The casts rely on the enumerators running from 0 without gaps. Pairing a factor with Zero on
    // the other side leaves a single product in the sum, so a wrong factor cannot be hidden by the
    // other term.
    for (int f = 0; f < kBlendFactorCount; ++f) {
        codes.push_back({static_cast<EBlendFactor>(f), EBlendFactor::Zero, EBlendOp::Add});
        codes.push_back({EBlendFactor::Zero, static_cast<EBlendFactor>(f), EBlendOp::Add});
    }
    for (int op = 0; op < kBlendOpCount; ++op) {
        codes.push_back({EBlendFactor::SrcAlpha, EBlendFactor::InvSrcAlpha, static_cast<EBlendOp>(op)});
    }
    // Both alphas lie strictly between 0 and 1 and the channels differ within each colour, so a
    // mixed-up channel or an inverted factor changes the result.
    const TArgb destination = 0xC0306090, source = 0x80C08040;
    // The canvas holds 64 cells a row. Cell 26 starts at x = 26 % 64 * 4 = 104, y = 0.
    constexpr int kCell = 4, kColumns = kSize / kCell;
    for (size_t i = 0; i < codes.size(); ++i) {
        const float x = static_cast<float>(i % kColumns * kCell),
                    y = static_cast<float>(i / kColumns * kCell);
        // Replacing rather than blending also stores the destination's alpha as given, which the
        // destination alpha factors read in the next draw.
        Canvas().FillRect(x, y, kCell, kCell, destination, kFxReplace);
        Canvas().FillRect(x, y, kCell, kCell, source,
                          MakeDrawFx(codes[i].source, codes[i].dest, codes[i].op));
    }
    const std::vector<TArgb> pixels = Read();
    for (size_t i = 0; i < codes.size(); ++i) {
        const TCode& c = codes[i];
        const TChannels want =
            ReferenceBlend(Channels(source), Channels(destination), c.source, c.dest, c.op);
        // One pixel in from the cell's corner, so the sample does not lie on an edge shared with a
        // neighbour.
        const TChannels got = Channels(At(pixels, static_cast<int>(i % kColumns * kCell) + 1,
                                          static_cast<int>(i / kColumns * kCell) + 1));
        for (int channel = 0; channel < 4; ++channel) {
            // The slack covers rounding to 8 bits. Plain alpha blending of red 192 over 48 at
            // alpha 128 gives 96.4 + 23.9 = 120.3, which no stored byte can match exactly.
            EXPECT_NEAR(got[channel] * 255, want[channel] * 255, 2.5)
                << "factors " << static_cast<int>(c.source) << ", " << static_cast<int>(c.dest)
                << ", operation " << static_cast<int>(c.op) << ", channel " << channel;
        }
    }
}

TEST_F(GlCanvasTest, CodesWithoutABlendDrawAsAlphaBlending) {
    const TArgb destination = 0xFF000000, source = 0x80FFFFFF;
    // The first three codes each go one past the last valid value in one byte: a factor of 0x0B in
    // the lowest byte, the same in the second, and an operation of 5 in the third. kFxAlphaBlend
    // is the reference they must match.
    for (uint32_t code : {0x0000000Bu, 0x00000B04u, 0x00050504u, kFxAlphaBlend}) {
        Canvas().FillRect(0, 0, 4, 4, destination, kFxReplace);
        Canvas().FillRect(0, 0, 4, 4, source, code);
        const std::vector<TArgb> pixels = Read();
        // White at alpha 0x80 over black leaves 255 * 128 / 255 = 128. A plain replace would leave
        // 0xFF and a skipped draw 0.
        EXPECT_NEAR(static_cast<int>(At(pixels, 1, 1) & 0xFF), 0x80, 1) << "code " << code;
    }
}

TEST_F(GlCanvasTest, RenderTargetRoundTrip) {
    // A 64 x 32 target cleared to transparent, a picture and fills drawn into it: what is read back is
    // exactly what was drawn, and so is the back buffer after the target is drawn there 1:1.
    std::shared_ptr<TCanvasTexture> target = Canvas().CreateTexture(64, 32, ETextureUsage::RenderTarget);
    ASSERT_NE(target, nullptr);
    std::vector<TArgb> picture(16 * 8);
    // Each pixel gets a colour of its own, so a shifted or flipped copy shows. The largest
    // product, 127 * 0x010203 = 0x7FFF7D, stays below the alpha byte.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<TArgb>(i * 0x010203);
    std::shared_ptr<TCanvasTexture> texture = Texture(16, 8, picture);
    ASSERT_TRUE(Canvas().SetRenderTarget(target));
    EXPECT_EQ(Canvas().TargetWidth(), 64);
    Canvas().Clear(0x00112233);
    // The quad is as large as the source rectangle, so each texel falls on one pixel, and the
    // white colour leaves the texels unchanged.
    Canvas().TexMap(*texture, RectQuad(4, 2, 16, 8), Color4(0xFFFFFFFF), TRectF{0, 0, 16, 8}, kFxReplace);
    Canvas().FillRect(40, 20, 10, 5, 0xFF00FF00, kFxReplace);
    const std::vector<TArgb> inTarget = Read(target.get());
    ASSERT_EQ(inTarget.size(), 64u * 32u);
    EXPECT_EQ(At(inTarget, 0, 0, 64), 0x00112233u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(inTarget, 4 + x, 2 + y, 64), picture[y * 16 + x]) << x << "," << y;
    }
    EXPECT_EQ(At(inTarget, 40, 20, 64), 0xFF00FF00u);
    // Right and bottom edges are exclusive: a fill at 40, 20 of 10 x 5 ends at column 49 and row
    // 24, so column 50 keeps the clear colour.
    EXPECT_EQ(At(inTarget, 49, 24, 64), 0xFF00FF00u);
    EXPECT_EQ(At(inTarget, 50, 24, 64), 0x00112233u);

    // Null sends drawing back to the back buffer, which must happen before the target is used as a
    // texture below.
    ASSERT_TRUE(Canvas().SetRenderTarget(nullptr));
    Canvas().Clear(0xFF000000);
    Canvas().TexMap(*target, RectQuad(100, 50, 64, 32), Color4(0xFFFFFFFF), TRectF{0, 0, 64, 32}, kFxReplace);
    const std::vector<TArgb> back = Read();
    // Target pixel (4, 2), where the picture starts, moves by (100, 50) to (104, 52). The
    // picture's last pixel goes from (19, 9) to (119, 59).
    EXPECT_EQ(At(back, 104, 52), picture[0]);
    EXPECT_EQ(At(back, 119, 59), picture[7 * 16 + 15]);
    EXPECT_EQ(At(back, 140, 70), 0xFF00FF00u);
    // Alpha testing: the target's transparent pixels leave the back buffer as it was.
    EXPECT_EQ(At(back, 100, 50), 0xFF000000u);

    // Only render targets are drawn into, and a target never into itself.
    EXPECT_FALSE(Canvas().SetRenderTarget(texture));
    ASSERT_TRUE(Canvas().SetRenderTarget(target));
    Canvas().TexMap(*target, RectQuad(0, 0, 64, 32), Color4(0xFFFFFFFF), TRectF{0, 0, 64, 32}, kFxReplace);
    EXPECT_EQ(Read(target.get()), inTarget);
}

TEST_F(GlCanvasTest, ClipLimitsDrawingButNotClearing) {
    // The clip keeps columns 10 to 29 and rows 20 to 24, as right and bottom are exclusive. The
    // checks below take the last pixels inside and the first ones outside.
    ASSERT_TRUE(Canvas().SetClipRect(TRect{10, 20, 30, 25}));
    Canvas().FillRect(0, 0, kSize, kSize, 0xFFFF0000, kFxReplace);
    std::vector<TArgb> pixels = Read();
    EXPECT_EQ(At(pixels, 10, 20), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 29, 24), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 9, 20), 0xFF000000u);
    EXPECT_EQ(At(pixels, 30, 24), 0xFF000000u);
    EXPECT_EQ(At(pixels, 10, 25), 0xFF000000u);
    // A clip wholly outside the target draws nothing; an inverted one is refused.
    ASSERT_TRUE(Canvas().SetClipRect(TRect{-50, -50, -10, -10}));
    EXPECT_TRUE(Canvas().ClipRect().Empty());
    Canvas().FillRect(0, 0, kSize, kSize, 0xFF00FF00, kFxReplace);
    // Left 30 lies beyond right 10. A refused call leaves the previous clip in force, here the
    // empty one, so the green fill above must not show either.
    EXPECT_FALSE(Canvas().SetClipRect(TRect{30, 0, 10, 10}));
    EXPECT_TRUE(Canvas().ClipRect().Empty());
    pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), 0xFF000000u);
    // The clip is still empty here, so the blue can only arrive if clearing ignores it.
    Canvas().Clear(0xFF0000FF);
    EXPECT_EQ(At(Read(), 0, 0), 0xFF0000FFu);
}

TEST_F(GlCanvasTest, AntialiasSwitchesBetweenNearestAndSmoothFiltering) {
    std::shared_ptr<TCanvasTexture> texture = Texture(2, 1, {0xFF000000, 0xFFFFFFFF});
    // Two texels stretched over 64 pixels: nearest gives two flat halves, smoothed a ramp between them.
    Canvas().TexMap(*texture, RectQuad(0, 0, 64, 1), Color4(0xFFFFFFFF), TRectF{0, 0, 2, 1}, kFxReplace);
    Canvas().SetAntialias(true);
    Canvas().TexMap(*texture, RectQuad(0, 1, 64, 1), Color4(0xFFFFFFFF), TRectF{0, 0, 2, 1}, kFxReplace);
    const std::vector<TArgb> pixels = Read();
    // Each texel covers 32 pixels. The centre of pixel 31 falls at texel position 31.5 / 32 = 0.98
    // and that of pixel 32 at 1.02, so nearest filtering switches between them.
    EXPECT_EQ(At(pixels, 31, 0) & 0xFF, 0x00u);
    EXPECT_EQ(At(pixels, 32, 0) & 0xFF, 0xFFu);
    const int left = static_cast<int>(At(pixels, 24, 1) & 0xFF),
              right = static_cast<int>(At(pixels, 40, 1) & 0xFF);
    // Texel centres lie at 0.5 and 1.5. Pixel 24 samples at 24.5 / 32 = 0.77, about 27% of the way
    // to white (near 0x44); pixel 40 samples at 1.27, about 77% (near 0xC3).
    EXPECT_GT(left, 0x10);
    EXPECT_LT(left, 0x80);
    EXPECT_GT(right, 0x80);
    EXPECT_LT(right, 0xF0);
}

TEST_F(GlCanvasTest, PatternsDrawTheirOwnPixelsWithoutBleedingWhenSmoothed) {
    // A 4 x 2 sheet of 6 x 5 patterns, each one colour, with one extra column and row that belong to no
    // pattern.
    constexpr int kW = 4 * 6 + 1, kH = 2 * 5 + 1;
    // The spare column and row stay white, so a wrong pattern size or a sample from beyond the
    // edge brings in a foreign colour.
    std::vector<TArgb> sheet(kW * kH, 0xFFFFFFFF);
    auto colour = [](int pattern) {
        // Eight distinct opaque colours. For pattern 7 the red term overflows into the alpha byte,
        // whose bits are already set, giving 0xFF000150.
        return 0xFF000000u | static_cast<TArgb>(0x200000 * (pattern + 1) + 0x30 * pattern);
    };
    for (int y = 0; y < 10; ++y) {
        // Patterns count along the rows: x = 13, y = 7 belongs to 7 / 5 * 4 + 13 / 6 = 6.
        for (int x = 0; x < 24; ++x) sheet[y * kW + x] = colour(y / 5 * 4 + x / 6);
    }
    std::shared_ptr<TCanvasImage> image = Canvas().CreateImage(sheet.data(), kW, kH, 4, 2);
    ASSERT_NE(image, nullptr);
    // The pattern size is a whole division, 25 / 4 = 6 and 11 / 2 = 5, which leaves the remainder
    // unused.
    EXPECT_EQ(image->PatternCount(), 8);
    EXPECT_EQ(image->PatternWidth(), 6);
    EXPECT_EQ(image->PatternHeight(), 5);
    // (6 + 2) x (5 + 2), the odd side rounded up.
    EXPECT_EQ(image->Pattern(0)->Width(), 8);
    EXPECT_EQ(image->Pattern(0)->Height(), 8);
    Canvas().SetAntialias(true);
    for (int p = 0; p < 8; ++p) {
        // Magnified four times: smoothing at the edges must find only the pattern's own colour.
        EXPECT_TRUE(Canvas().DrawPattern(*image, p, RectQuad(static_cast<float>(p * 30), 0, 24, 20),
                                         Color4(0xFFFFFFFF), kFxReplace));
    }
    // Valid patterns are 0 to 7. The call must return false and draw nothing, which the last check
    // confirms at (0, 100).
    EXPECT_FALSE(Canvas().DrawPattern(*image, 8, RectQuad(0, 100, 6, 5), Color4(0xFFFFFFFF), kFxReplace));
    const std::vector<TArgb> pixels = Read();
    for (int p = 0; p < 8; ++p) {
        // The corners are the sensitive points: at four times the size, a corner pixel samples
        // 0.125 texels in, before the first texel centre at 0.5, so smoothing also reads the
        // border around the pattern.
        for (const auto& [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {23, 0}, {0, 19}, {23, 19}, {12, 10}}) {
            EXPECT_EQ(At(pixels, p * 30 + x, y), colour(p)) << "pattern " << p << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(At(pixels, 0, 100), 0xFF000000u);
}

TEST_F(GlCanvasTest, BatchesHoldFourThousandNinetySixVertices) {
    std::shared_ptr<TCanvasTexture> texture = Texture(1, 1, {0xFFFFFFFF});
    // The count runs on over the canvas's life, so pending work is sent first and the test
    // compares differences from `before`.
    Canvas().Flush();
    const uint64_t before = Canvas().BatchCount();
    auto quads = [&](int count, uint32_t fx) {
        for (int i = 0; i < count; ++i) {
            Canvas().TexMap(*texture, RectQuad(static_cast<float>(i % kSize), 0, 1, 1), Color4(0xFFFFFFFF),
                            TRectF{0, 0, 1, 1}, fx);
        }
    };
    quads(1024, kFxAlphaBlend);  // 4096 vertices: one batch
    Canvas().Flush();
    EXPECT_EQ(Canvas().BatchCount() - before, 1u);
    // 1025 quads are 4100 vertices, so the last quad goes into a batch of its own: 1 + 2 = 3.
    quads(1025, kFxAlphaBlend);  // one more quad does not fit
    Canvas().Flush();
    EXPECT_EQ(Canvas().BatchCount() - before, 3u);
    quads(2, kFxAlphaBlend);  // a change of blend sends the batch
    quads(2, kFxAdd);
    Canvas().FillRect(0, 0, 1, 1, 0xFFFFFFFF, kFxAdd);  // and so does one of texture
    // Three more batches: the two alpha quads, the two additive quads, and the fill, which keeps
    // the blend but not the texture.
    Canvas().Flush();
    EXPECT_EQ(Canvas().BatchCount() - before, 6u);
}

TEST_F(GlCanvasTest, TexturesTakePartialWritesAndTheScreenshotIsAPng) {
    std::shared_ptr<TCanvasTexture> texture = Canvas().CreateTexture(4, 3, ETextureUsage::Dynamic);
    ASSERT_NE(texture, nullptr);
    const std::vector<TArgb> six{1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Canvas().WritePixels(*texture, six.data(), six.size()));
    std::vector<TArgb> pixels = Read(texture.get());
    // Six values fill the first row of four and half of the second; the rest reads as zero. Values
    // with zero alpha come back unchanged.
    EXPECT_EQ(pixels, (std::vector<TArgb>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    // The texture holds 4 * 3 = 12 pixels, so 13 must be refused before the source is read, as
    // `six` has no more than six values.
    EXPECT_FALSE(Canvas().WritePixels(*texture, six.data(), 13));
    EXPECT_EQ(Canvas().CreateTexture(0, 4, ETextureUsage::Static), nullptr);

    Canvas().FillRect(1, 2, 1, 1, 0xFF123456, kFxReplace);
    const std::string path = ::testing::TempDir() + "canvas_shot.png";
    ASSERT_TRUE(SaveScreenshot(Canvas(), path));
    png_image image{};
    // libpng's simplified API wants the structure zeroed and its version set before reading
    // starts. The size is known once the header has been read, so the buffer is allocated after
    // that.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Bytes in the order B, G, R, A form a TArgb on a little-endian machine, so the pixels compare
    // directly.
    image.format = PNG_FORMAT_BGRA;
    std::vector<TArgb> read(static_cast<size_t>(image.width) * image.height);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(kSize));
    EXPECT_EQ(At(read, 1, 2), 0xFF123456u);
    std::remove(path.c_str());
}

TEST_F(GlCanvasTest, TheWindowPresentsLetterboxedAndSwitchesMode) {
    // The callback covers just the top-left 10 x 10 pixels, so (20, 20) below must show the
    // background colour passed here.
    m_window->Render(0xFF204080, true, [&] { Canvas().FillRect(0, 0, 10, 10, 0xFFFFFFFF, kFxReplace); });
    m_window->Flip();
    // The back buffer is untouched by presenting.
    EXPECT_EQ(At(Read(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(Read(), 20, 20), 0xFF204080u);
    gfx::TPresentRect rect;
    double sx = 0, sy = 0;
    m_window->GetPresentMap(&rect, &sx, &sy);
    // Window and canvas are equally wide, so the picture spans the full width with no bars at the
    // sides.
    EXPECT_EQ(rect.target.right - rect.target.left, kSize);
    EXPECT_TRUE(m_window->Windowed());
    // Full screen may be unavailable on the video driver, so a refusal is accepted. Returning to a
    // window must succeed in either case.
    if (m_window->SetWindowed(false)) {
        EXPECT_FALSE(m_window->Windowed());
    }
    EXPECT_TRUE(m_window->SetWindowed(true));
    EXPECT_TRUE(m_window->Windowed());
}

}  // namespace
}  // namespace shim::canvas

// SPDX-License-Identifier: MIT
// Textures drawn through the renderer on the GL device (llvmpipe): into render-target texture blocks and
// onto the screen, read back through the textures' own locks and the renderer's capture texture;
// render targets cleared through the renderer's fill, a captured frame drawn again, padded textures of a
// device that needs powers of two, and textures kept through a simulated device loss and reset.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/draw_spec.h"
#include "engine/render/effect.h"
#include "engine/render/texture_data.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;
using test::ReadTexturePixels;

class TextureGlTest : public test::RendererGlTest {
protected:
    void SetUp() override {
        // The asset folder first: the renderer then publishes its own lock to the textures.
        m_assets.Open();
        RendererGlTest::SetUp();
        if (HasFatalFailure()) return;
        m_target = TTexture::Create(kSize, kSize, true, TTexture::kRenderTarget);
        ASSERT_TRUE(m_target && m_target->GetDeviceTexture());
    }
    void TearDown() override {
        m_target.reset();
        RendererGlTest::TearDown();
        m_assets.Close();
    }

    // Point sampling in copy mode: texels land on pixels exactly. Inside a 2-D pass (which starts with
    // linear filtering).
    void CopyTexels() {
        R().Get2dEffect()->SetFilter(0);
        R().Get2dEffect()->SetBlendMode(kBlendCopy);
    }

    // Draws into a render-target texture through the renderer's target block, in one 2-D pass that copies
    // texels. The target is cleared first: its first contents are undefined.
    void DrawIntoTarget(const TTexturePtr& target, const std::function<void()>& draw) {
        target->Clear();
        ASSERT_TRUE(R().BeginRenderTarget(target));
        ASSERT_TRUE(R().Begin2d());
        CopyTexels();
        draw();
        R().End2d();
        R().EndRenderTarget();
    }

    // A frame drawn in one 2-D pass that copies texels, read back through the capture texture.
    std::vector<uint32_t> CaptureCopies(const std::function<void()>& draw) {
        return CaptureFrame(kSize, [&] {
            R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 0, 1), nullptr);
            ASSERT_TRUE(R().Begin2d());
            CopyTexels();
            draw();
            R().End2d();
        });
    }

    static TTexturePtr TextureOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                                 int32_t kind = TTexture::kPlain) {
        TTexturePtr texture = TTexture::Create(width, height, true, kind);
        EXPECT_TRUE(texture);
        if (!texture) return nullptr;
        EXPECT_TRUE(static_cast<TSurfaceTexture*>(texture.get())
                        ->GetTextureData()
                        ->Upload(width, height, pixels.data()));
        return texture;
    }

    static TDrawSpec CopySpec(float x, float y, int32_t flags = 0) {
        TDrawSpec spec(TVec2(x, y), 1.0f, 1.0f, flags);
        spec.blendMode = kBlendCopy;
        return spec;
    }

    test::TTextureAssetFolder m_assets;
    TTexturePtr m_target;
};

// Where each texel of a picture lands, for a draw whose top-left corner is at (left, top).
struct TPlacement {
    int32_t left, top;
    int32_t width, height;
    // The source texel shown at (x, y) inside the drawn rectangle.
    int32_t (*sourceX)(int32_t x, int32_t width);
    int32_t (*sourceY)(int32_t y, int32_t height);
    int32_t sourceLeft = 0, sourceTop = 0;
};

int32_t Same(int32_t v, int32_t) {
    return v;
}
int32_t Mirrored(int32_t v, int32_t size) {
    return size - 1 - v;
}

// The picture (w pixels wide) placed as each placement says on a cleared target of the given size.
std::vector<uint32_t> Placed(const std::vector<uint32_t>& picture, int32_t w,
                             const std::vector<TPlacement>& all, int32_t targetWidth, int32_t targetHeight) {
    std::vector<uint32_t> expected(static_cast<size_t>(targetWidth) * targetHeight, 0);
    for (const TPlacement& p : all) {
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                const int32_t sx = p.sourceLeft + p.sourceX(x, p.width);
                const int32_t sy = p.sourceTop + p.sourceY(y, p.height);
                expected[(p.top + y) * targetWidth + p.left + x] = picture[sy * w + sx];
            }
        }
    }
    return expected;
}

// Compares under a mask (0x00FFFFFF leaves out alpha, which the screen does not keep).
void ExpectPixels(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int32_t width,
                  uint32_t mask = 0xFFFFFFFF) {
    ASSERT_EQ(actual.size(), expected.size());
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 10; ++i) {
        if ((actual[i] & mask) != (expected[i] & mask)) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << actual[i]
                          << " not " << expected[i];
        }
    }
}

TEST_F(TextureGlTest, FlipsAndSourceRectanglesReadBackExactly) {
    const int32_t w = 8, h = 6;
    const std::vector<uint32_t> picture = test::Picture(w, h, 3);
    m_assets.WritePicture("sprite.png", w, h, picture);
    TTexturePtr sprite = TTexture::Get("sprite");
    ASSERT_TRUE(sprite);
    ASSERT_EQ(sprite->GetWidth(), w);

    struct TCase {
        TDrawSpec spec;
        TPlacement placement;
    };
    std::vector<TCase> cases;
    // Centred on the position: a mirror about the centre stays in place.
    cases.push_back({CopySpec(4, 3), {0, 0, w, h, Same, Same}});
    cases.push_back({CopySpec(14, 3, TDrawSpec::kFlipHorizontal), {10, 0, w, h, Mirrored, Same}});
    cases.push_back({CopySpec(24, 3, TDrawSpec::kFlipVertical), {20, 0, w, h, Same, Mirrored}});
    cases.push_back({CopySpec(34, 3, TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical),
                     {30, 0, w, h, Mirrored, Mirrored}});
    // With the origin at the top-left corner a plain flip mirrors about that corner; flag 16 mirrors inside
    // the same rectangle.
    cases.push_back({CopySpec(48, 10, TDrawSpec::kFlipHorizontal | TDrawSpec::kUseOrigin),
                     {40, 10, w, h, Mirrored, Same}});
    cases.push_back(
        {CopySpec(50, 10, TDrawSpec::kFlipHorizontal | TDrawSpec::kUseOrigin | TDrawSpec::kFlipByTexCoords),
         {50, 10, w, h, Mirrored, Same}});
    // A source rectangle of 4 x 3 texels from (2, 1), its top-left corner at the position.
    TDrawSpec part = CopySpec(0, 20, TDrawSpec::kUseSourceRect | TDrawSpec::kUseOrigin);
    part.sourceRect = TRect(2, 1, 6, 4);
    cases.push_back({part, {0, 20, 4, 3, Same, Same, 2, 1}});
    TDrawSpec partFlipped = CopySpec(10, 20,
                                     TDrawSpec::kUseSourceRect | TDrawSpec::kUseOrigin |
                                         TDrawSpec::kFlipVertical | TDrawSpec::kFlipByTexCoords);
    partFlipped.sourceRect = TRect(2, 1, 6, 4);
    cases.push_back({partFlipped, {10, 20, 4, 3, Same, Mirrored, 2, 1}});

    sprite->Draw(CopySpec(60, 60));  // outside a 2-D pass: nothing
    DrawIntoTarget(m_target, [&] {
        for (const TCase& c : cases) sprite->Draw(c.spec);
    });

    std::vector<TPlacement> placements;
    for (const TCase& c : cases) placements.push_back(c.placement);
    ExpectPixels(ReadTexturePixels(m_target), Placed(picture, w, placements, kSize, kSize), kSize);
}

// DrawAt turns the picture about its centre; with "softwaretextureculling" a quad outside the clip
// rectangle is dropped before it is drawn, and one reaching into it is drawn up to the clip's edge.
TEST_F(TextureGlTest, DrawAtRotatesAndCullingKeepsQuadsReachingIntoTheClip) {
    const std::vector<uint32_t> picture = test::Picture(8, 6, 4, true);
    TTexturePtr sprite = TextureOf(8, 6, picture);
    SetConfig("softwaretextureculling", "1");

    DrawIntoTarget(m_target, [&] {
        R().PushClipRect(TRect(0, 0, 32, 32));
        sprite->DrawAt(8, 8, 1.0f, 1.0f, 3.14159265f, 0);  // half a turn: both mirrors at once
        sprite->DrawAt(48, 48, 1.0f, 1.0f, 0.0f, 0);       // outside the clip rectangle
        sprite->DrawAt(33, 20, 1.0f, 1.0f, 0.0f, 0);       // reaching into it
        R().PopClipRect();
    });

    const std::vector<uint32_t> pixels = ReadTexturePixels(m_target);
    ASSERT_EQ(pixels.size(), kSize * kSize);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(pixels[(5 + y) * kSize + 4 + x], picture[(5 - y) * 8 + 7 - x]) << x << "," << y;
        }
    }
    EXPECT_EQ(pixels[48 * kSize + 48], 0u) << "culled";
    EXPECT_EQ(pixels[20 * kSize + 31], picture[3 * 8 + 2]) << "inside the clip rectangle: drawn";
    EXPECT_EQ(pixels[20 * kSize + 36], 0u) << "past the clip edge: cut by the scissor rectangle";
}

// A render-target texture drawn into through the renderer's target block and then drawn itself onto the
// screen; a system-memory texture is never drawn; Clear empties the target through the renderer's fill.
TEST_F(TextureGlTest, ARenderTargetIsDrawnBackAndClearedThroughTheRenderer) {
    const std::vector<uint32_t> picture = test::Picture(16, 16, 5, true);
    TTexturePtr source = TextureOf(16, 16, picture);
    TTexturePtr slow = TextureOf(16, 16, picture, TTexture::kSystemMemory);

    DrawIntoTarget(m_target, [&] { source->Draw(CopySpec(8, 8)); });
    const std::vector<uint32_t> screen = CaptureCopies([&] {
        m_target->Draw(CopySpec(32, 32));
        slow->Draw(CopySpec(8, 56));
    });
    ExpectPixels(screen, Placed(picture, 16, {{0, 0, 16, 16, Same, Same}}, kSize, kSize), kSize, 0xFFFFFF);

    // A target larger than the drawing area (and than the back buffer) is cleared and drawn into whole.
    TTexturePtr large = TTexture::Create(96, 80, true, TTexture::kRenderTarget);
    ASSERT_TRUE(large);
    DrawIntoTarget(large, [&] { source->Draw(CopySpec(80, 64)); });
    ExpectPixels(ReadTexturePixels(large), Placed(picture, 16, {{72, 56, 16, 16, Same, Same}}, 96, 80), 96);

    m_target->Clear();
    large->Clear();
    EXPECT_EQ(ReadTexturePixels(m_target), std::vector<uint32_t>(kSize * kSize, 0));
    EXPECT_EQ(ReadTexturePixels(large), std::vector<uint32_t>(96 * 80, 0));
    EXPECT_EQ(m_assets.LogCount("Attempt to draw to a render target"), 0u);
    EXPECT_EQ(m_assets.LogCount("DX Error"), 0u);
}

// The back buffer captured at a frame's end is a texture like any other: drawn in the next frame, it shows
// the first frame moved by the offset it is drawn at.
TEST_F(TextureGlTest, ACapturedFrameIsDrawnInTheNext) {
    TTexturePtr capture = CaptureFrameTexture(kSize, [&] {
        R().FillRect(TRect(0, 0, kSize, kSize), TColor(0, 0, 1, 1), nullptr);
        R().FillRect(TRect(8, 8, 24, 16), TColor(1, 0, 0, 1), nullptr);
        R().FillRect(TRect(40, 32, 64, 64), TColor(0, 1, 0, 1), nullptr);
    });
    ASSERT_TRUE(capture);
    test::TPicture first(kSize, kSize);
    first.Paint(0, 0, kSize, kSize, 0xFF0000FF);
    first.Paint(8, 8, 24, 16, 0xFFFF0000);
    first.Paint(40, 32, 64, 64, 0xFF00FF00);
    test::ExpectPicture(ReadTexturePixels(capture), first);

    const std::vector<uint32_t> second = CaptureCopies([&] { capture->Draw(CopySpec(32 + 6, 32 + 4)); });
    test::TPicture moved(kSize, kSize);
    moved.Paint(0, 0, kSize, kSize, 0xFF000000);
    moved.Paint(6, 4, kSize, kSize, 0xFF0000FF);
    moved.Paint(14, 12, 30, 20, 0xFFFF0000);
    moved.Paint(46, 36, kSize, kSize, 0xFF00FF00);
    test::ExpectPicture(second, moved);
}

// A lost device drops default-pool textures for real; after the reset a named texture is read from its
// file again and an empty render target is made anew, so both draw as before.
TEST_F(TextureGlTest, TexturesSurviveADeviceReset) {
    const std::vector<uint32_t> picture = test::Picture(8, 8, 7, true);
    m_assets.WritePicture("keep.png", 8, 8, picture);
    TTexturePtr named = TTexture::Get("keep");
    ASSERT_EQ(named->GetWidth(), 8);
    TTexturePtr dynamic = TTexture::Create(8, 8, true, TTexture::kDynamic);

    m_device->SimulateDeviceLoss(true);
    ResetLostDevice([&] {
        EXPECT_FALSE(named->GetDeviceTexture());
        EXPECT_FALSE(m_target->GetDeviceTexture());
    });
    EXPECT_TRUE(m_target->GetDeviceTexture());
    EXPECT_TRUE(dynamic->GetDeviceTexture());

    // Drawing waits for the loader to read the file again.
    DrawIntoTarget(m_target, [&] { named->Draw(CopySpec(4, 4)); });
    ExpectPixels(ReadTexturePixels(m_target), Placed(picture, 8, {{0, 0, 8, 8, Same, Same}}, kSize, kSize),
                 kSize);
}

// A device that needs powers of two pads a 5 x 3 image into an 8 x 4 texture and a 20 x 12 render target
// into 32 x 16; the draw cache maps texture coordinates into the image's part, so only the image is drawn,
// whole, in part and mirrored, into the padded target and from it onto the screen.
class PowerOfTwoTextureGlTest : public TextureGlTest {
protected:
    PowerOfTwoTextureGlTest() { m_systemOptions.extraTextureCaps = D3DPTEXTURECAPS_POW2; }
};

TEST_F(PowerOfTwoTextureGlTest, PaddedTexturesDrawOnlyTheirImage) {
    ASSERT_TRUE(BackEnd().RequiresPowerOfTwoTextures());
    const int32_t w = 5, h = 3;
    const std::vector<uint32_t> picture = test::Picture(w, h, 6);
    m_assets.WritePicture("odd.png", w, h, picture);
    std::shared_ptr<TSurfaceTexture> odd = TextureCast<TSurfaceTexture>(TTexture::Get("odd"));
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->GetWidth(), w);
    int32_t deviceWidth = 0, deviceHeight = 0;
    odd->GetDeviceSize(&deviceWidth, &deviceHeight);
    EXPECT_EQ(deviceWidth, 8);
    EXPECT_EQ(deviceHeight, 4);
    TTexCoordRect window;
    bool rotated = true;
    ASSERT_TRUE(odd->GetSourceRect(&window, &rotated));
    EXPECT_FLOAT_EQ(window.width, 0.625f);
    EXPECT_FLOAT_EQ(window.height, 0.75f);
    EXPECT_FALSE(rotated);

    std::shared_ptr<TSurfaceTexture> target =
        TextureCast<TSurfaceTexture>(TTexture::Create(20, 12, true, TTexture::kRenderTarget));
    ASSERT_TRUE(target);
    target->GetDeviceSize(&deviceWidth, &deviceHeight);
    EXPECT_EQ(deviceWidth, 32);
    EXPECT_EQ(deviceHeight, 16);

    const int32_t corner = TDrawSpec::kUseOrigin;
    TDrawSpec part = CopySpec(0, 6, corner | TDrawSpec::kUseSourceRect);
    part.sourceRect = TRect(1, 1, 4, 3);
    DrawIntoTarget(target, [&] {
        odd->Draw(CopySpec(0, 0, corner));
        odd->Draw(CopySpec(10, 0, corner | TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipByTexCoords));
        odd->Draw(part);
    });
    const std::vector<TPlacement> placements = {
        {0, 0, w, h, Same, Same}, {10, 0, w, h, Mirrored, Same}, {0, 6, 3, 2, Same, Same, 1, 1}};
    const std::vector<uint32_t> inTarget = Placed(picture, w, placements, 20, 12);
    ExpectPixels(ReadTexturePixels(target), inTarget, 20);

    // The padded target drawn onto the screen with its top-left corner at (30, 40).
    const std::vector<uint32_t> screen = CaptureCopies([&] { target->Draw(CopySpec(30, 40, corner)); });
    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 20; ++x) expected[(40 + y) * kSize + 30 + x] = inTarget[y * 20 + x];
    }
    ExpectPixels(screen, expected, kSize, 0xFFFFFF);
    EXPECT_EQ(m_assets.LogCount("DX Error"), 0u);
}

}  // namespace
}  // namespace QN50

// SPDX-License-Identifier: MIT
// Textures drawn through the back end on the GL device (llvmpipe) into a render-target texture, read back
// through the texture's own lock, and kept through a simulated device loss and reset.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/settings.h"
#include "engine/render/draw_spec.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/effect.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture_data.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// What the renderer front end does for a texture draw, reduced to the back end: one 2-D pass on a target
// of the fixture's size, the 2-D effect's states applied before each draw.
class TBackEndTextureRenderer final : public TTextureRenderer {
public:
    explicit TBackEndTextureRenderer(TRendererImpl& backEnd)
        : m_backEnd(backEnd), m_effect(T2dEffect::Create()) {
        m_backEnd.Set2dEffect(m_effect);
        SetTextureRenderer(this);
    }
    ~TBackEndTextureRenderer() override { SetTextureRenderer(nullptr); }

    bool Begin2d(uint32_t size) {
        if (!m_backEnd.BeginDraw()) return false;
        m_backEnd.Begin2d();
        m_backEnd.SetProjectionMatrix(TMat4::Orthographic(0.5f, size + 0.5f, size + 0.5f, 0.5f, 0.0f, 1.0f));
        m_effect->SetFilter(0);  // point sampling: texels land on pixels exactly
        m_in2d = true;
        return true;
    }
    void End2d() {
        m_backEnd.End2d();
        m_backEnd.EndDraw();
        m_in2d = false;
    }

    bool IsIn2d() const override { return m_in2d; }
    bool IsInDraw() const override { return m_in2d; }
    std::shared_ptr<T2dEffect> Get2dEffect() const override { return m_effect; }
    void DrawVertices(int32_t type, const TVertexSet& set) override {
        m_backEnd.SetTexture(m_effect->GetTexture());
        m_effect->Apply(m_backEnd, nullptr);
        m_backEnd.DrawVertices(type, set);
    }
    TRect GetClipRect() const override { return m_clip; }
    TRect GetViewport() const override { return TRect(0, 0, 64, 64); }
    void FillRect(const TRect&, const TColor&, const TTexturePtr&) override {}

    TRect m_clip;  // none

private:
    TRendererImpl& m_backEnd;
    std::shared_ptr<T2dEffect> m_effect;
    bool m_in2d = false;
};

class TextureGlTest : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        m_assets.Open();
        m_backEnd.SetDeviceSource(MakeDeviceSource(m_system, m_device));
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_target = TTexture::Create(kSize, kSize, true, TTexture::kRenderTarget);
        ASSERT_TRUE(m_target && m_target->GetDeviceTexture());
    }
    void TearDown() override {
        m_target.reset();
        m_assets.Close();
        GlDeviceTest::TearDown();
    }

    // Makes the render-target texture the device's target.
    void TargetTheTexture() {
        std::shared_ptr<IGfxSurface> level;
        ASSERT_EQ(
            std::static_pointer_cast<IGfxTexture>(m_target->GetDeviceTexture())->GetSurfaceLevel(0, &level),
            D3D_OK);
        ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
        // A render target's first contents are undefined.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    }

    // The target's pixels through its own read lock (a system-memory copy of the render target).
    std::vector<uint32_t> ReadTargetTexture() { return test::ReadTexturePixels(m_target); }

    test::TTextureAssetFolder m_assets;
    TRendererImpl m_backEnd;
    TBackEndTextureRenderer m_renderer{m_backEnd};
    TTexturePtr m_target;
};

// Where each texel of an 8 x 6 picture lands, for a draw whose top-left corner is at (left, top).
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
    const auto spec = [](float x, float y, int32_t flags) {
        TDrawSpec s(TVec2(x, y), 1.0f, 1.0f, flags);
        s.blendMode = kBlendCopy;
        return s;
    };
    std::vector<TCase> cases;
    // Centred on the position: a mirror about the centre stays in place.
    cases.push_back({spec(4, 3, 0), {0, 0, w, h, Same, Same}});
    cases.push_back({spec(14, 3, TDrawSpec::kFlipHorizontal), {10, 0, w, h, Mirrored, Same}});
    cases.push_back({spec(24, 3, TDrawSpec::kFlipVertical), {20, 0, w, h, Same, Mirrored}});
    cases.push_back({spec(34, 3, TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical),
                     {30, 0, w, h, Mirrored, Mirrored}});
    // With the origin at the top-left corner a plain flip mirrors about that corner; flag 16 mirrors inside
    // the same rectangle.
    TDrawSpec aboutCorner = spec(48, 10, TDrawSpec::kFlipHorizontal | TDrawSpec::kUseOrigin);
    cases.push_back({aboutCorner, {40, 10, w, h, Mirrored, Same}});
    TDrawSpec inside =
        spec(50, 10, TDrawSpec::kFlipHorizontal | TDrawSpec::kUseOrigin | TDrawSpec::kFlipByTexCoords);
    cases.push_back({inside, {50, 10, w, h, Mirrored, Same}});
    // A source rectangle of 4 x 3 texels from (2, 1), its top-left corner at the position.
    TDrawSpec part = spec(0, 20, TDrawSpec::kUseSourceRect | TDrawSpec::kUseOrigin);
    part.sourceRect = TRect(2, 1, 6, 4);
    cases.push_back({part, {0, 20, 4, 3, Same, Same, 2, 1}});
    TDrawSpec partFlipped = spec(10, 20,
                                 TDrawSpec::kUseSourceRect | TDrawSpec::kUseOrigin |
                                     TDrawSpec::kFlipVertical | TDrawSpec::kFlipByTexCoords);
    partFlipped.sourceRect = TRect(2, 1, 6, 4);
    cases.push_back({partFlipped, {10, 20, 4, 3, Same, Mirrored, 2, 1}});

    TargetTheTexture();
    sprite->Draw(spec(60, 60, 0));  // outside a 2-D pass: nothing
    ASSERT_TRUE(m_renderer.Begin2d(kSize));
    m_renderer.Get2dEffect()->SetBlendMode(kBlendCopy);
    for (const TCase& c : cases) sprite->Draw(c.spec);
    m_renderer.End2d();

    const std::vector<uint32_t> pixels = ReadTargetTexture();
    ASSERT_EQ(pixels.size(), kSize * kSize);
    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (const TCase& c : cases) {
        const TPlacement& p = c.placement;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                const int32_t sx = p.sourceLeft + p.sourceX(x, p.width);
                const int32_t sy = p.sourceTop + p.sourceY(y, p.height);
                expected[(p.top + y) * kSize + p.left + x] = picture[sy * w + sx];
            }
        }
    }
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 10; ++i) {
        if (pixels[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << ": " << std::hex << pixels[i]
                          << " not " << expected[i];
        }
    }
}

// DrawAt turns the picture about its centre; with "softwaretextureculling" a quad wholly outside the clip
// rectangle is not drawn at all.
TEST_F(TextureGlTest, DrawAtRotatesAndCullingSkipsQuadsOutsideTheClip) {
    const std::vector<uint32_t> picture = test::Picture(8, 6, 4, true);
    TTexturePtr sprite = TTexture::Create(8, 6, true, TTexture::kPlain);
    ASSERT_TRUE(static_cast<TSurfaceTexture*>(sprite.get())->GetTextureData()->Upload(8, 6, picture.data()));
    SetConfig("softwaretextureculling", "1");
    m_renderer.m_clip = TRect(0, 0, 32, 32);

    TargetTheTexture();
    ASSERT_TRUE(m_renderer.Begin2d(kSize));
    m_renderer.Get2dEffect()->SetBlendMode(kBlendCopy);
    sprite->DrawAt(8, 8, 1.0f, 1.0f, 3.14159265f, 0);  // half a turn: both mirrors at once
    sprite->DrawAt(48, 48, 1.0f, 1.0f, 0.0f, 0);       // outside the clip rectangle
    sprite->DrawAt(33, 20, 1.0f, 1.0f, 0.0f, 0);       // reaching into it: drawn whole
    m_renderer.End2d();

    const std::vector<uint32_t> pixels = ReadTargetTexture();
    ASSERT_EQ(pixels.size(), kSize * kSize);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(pixels[(5 + y) * kSize + 4 + x], picture[(5 - y) * 8 + 7 - x]) << x << "," << y;
        }
    }
    EXPECT_EQ(pixels[48 * kSize + 48], 0u) << "culled";
    EXPECT_EQ(pixels[20 * kSize + 36], picture[3 * 8 + 7])
        << "past the clip edge, as the clip is not a scissor here";
}

// The render-target texture, drawn into and then drawn itself onto the back buffer; a system-memory
// texture is never drawn.
TEST_F(TextureGlTest, ARenderTargetTextureIsDrawnBack) {
    const std::vector<uint32_t> picture = test::Picture(16, 16, 5, true);
    TTexturePtr source = TTexture::Create(16, 16, true, TTexture::kPlain);
    ASSERT_TRUE(
        static_cast<TSurfaceTexture*>(source.get())->GetTextureData()->Upload(16, 16, picture.data()));
    TTexturePtr slow = TTexture::Create(16, 16, true, TTexture::kSystemMemory);
    ASSERT_TRUE(static_cast<TSurfaceTexture*>(slow.get())->GetTextureData()->Upload(16, 16, picture.data()));

    TargetTheTexture();
    ASSERT_TRUE(m_renderer.Begin2d(kSize));
    TDrawSpec at(TVec2(8, 8));
    at.blendMode = kBlendCopy;
    source->Draw(at);
    m_renderer.End2d();

    std::shared_ptr<IGfxSurface> backBuffer;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    ASSERT_TRUE(m_renderer.Begin2d(kSize));
    TDrawSpec whole(TVec2(32, 32));
    whole.blendMode = kBlendCopy;
    m_target->Draw(whole);
    TDrawSpec corner(TVec2(8, 56));
    corner.blendMode = kBlendCopy;
    slow->Draw(corner);
    m_renderer.End2d();

    const std::vector<uint32_t> screen = ReadBackBuffer();
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(screen[y * kSize + x] & 0xFFFFFF, picture[y * 16 + x] & 0xFFFFFF) << x << "," << y;
        }
    }
    EXPECT_EQ(screen[20 * kSize + 20] & 0xFFFFFF, 0u) << "the rest of the target is clear";
    EXPECT_EQ(screen[56 * kSize + 8] & 0xFFFFFF, 0u) << "the system-memory texture drew nothing";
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
    m_assets.Manager().Sweep();
    EXPECT_FALSE(named->GetDeviceTexture());
    EXPECT_FALSE(m_target->GetDeviceTexture());
    TGfxPresentParams params;
    ASSERT_EQ(m_device->GetPresentParameters(&params), D3D_OK);
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    m_backEnd.ResetStateCaches();
    m_backEnd.InvalidateAppliedState();
    m_assets.Manager().ReleaseAll();
    EXPECT_TRUE(m_target->GetDeviceTexture());
    EXPECT_TRUE(dynamic->GetDeviceTexture());

    TargetTheTexture();
    ASSERT_TRUE(m_renderer.Begin2d(kSize));
    TDrawSpec at(TVec2(4, 4));
    at.blendMode = kBlendCopy;
    named->Draw(at);  // waits for the loader to read the file again
    m_renderer.End2d();
    const std::vector<uint32_t> pixels = ReadTargetTexture();
    ASSERT_EQ(pixels.size(), kSize * kSize);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(pixels[y * kSize + x], picture[y * 8 + x]) << x << "," << y;
    }
}

}  // namespace
}  // namespace QN50

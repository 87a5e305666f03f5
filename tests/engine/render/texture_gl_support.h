// SPDX-License-Identifier: MIT
#pragma once

// Drawing textures on the GL device (llvmpipe) without the renderer front end: a texture renderer over
// the back end alone, and a fixture with a texture asset folder and a render-target texture to draw into
// and read back through the texture's own lock.

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/draw_spec.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/effect.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture_data.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50::test {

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

class TextureGlFixture : public shim::gfx::test::GlDeviceTest {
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

    // The device reset that follows a loss, as the platform runs it: the device is reset, the back end
    // forgets its states, and the asset cache is emptied so that the live textures restore themselves.
    void ResetLostDevice() {
        TGfxPresentParams params;
        ASSERT_EQ(m_device->GetPresentParameters(&params), D3D_OK);
        ASSERT_EQ(m_device->Reset(params), D3D_OK);
        m_backEnd.ResetStateCaches();
        m_backEnd.InvalidateAppliedState();
        m_assets.Manager().ReleaseAll();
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
    std::vector<uint32_t> ReadTargetTexture() { return ReadTexturePixels(m_target); }

    TTextureAssetFolder m_assets;
    TRendererImpl m_backEnd;
    TBackEndTextureRenderer m_renderer{m_backEnd};
    TTexturePtr m_target;
};

}  // namespace QN50::test

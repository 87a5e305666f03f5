// SPDX-License-Identifier: MIT
#pragma once

// Frame animations and sprites drawn through the renderer on the GL device: the renderer's GL fixture
// with a texture asset folder that knows frame-animation files, and a render-target texture of the
// fixture's size to draw into.

#include <gtest/gtest.h>

#include "engine/render/animated_texture.h"
#include "tests/engine/render/renderer_gl_fixture.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50::test {

class AnimationGlTest : public RendererGlTest {
protected:
    void SetUp() override {
        // The asset folder first: the renderer then publishes its own lock to the textures.
        m_assets.Open();
        RendererGlTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterAnimatedTextureAssets();
        m_target = TTexture::Create(kSize, kSize, true, TTexture::kRenderTarget);
        ASSERT_TRUE(m_target);
    }
    void TearDown() override {
        m_target.reset();
        RendererGlTest::TearDown();
        m_assets.Close();
    }

    TTextureAssetFolder m_assets;
    TTexturePtr m_target;
};

}  // namespace QN50::test

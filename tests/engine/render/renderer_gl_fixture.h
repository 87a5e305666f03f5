// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/math.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50::test {

// The expected picture, painted by hand: a rectangle of one colour at a time.
struct TPicture {
    int32_t width, height;
    std::vector<uint32_t> pixels;

    TPicture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void Paint(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
};

// Pixels compared one by one; the first few differences are printed with their place.
void ExpectPicture(const std::vector<uint32_t>& actual, const TPicture& expected);

// The renderer front end over the GL device (llvmpipe), started as the platform starts it: a drawing area
// of the back buffer's size, the viewport and the clip rectangle over it, the draw cache sized. Frames are
// read back through the renderer's own capture texture.
class RendererGlTest : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // As the platform sets a display mode: a drawing area of `size` pixels square, centred at `offset`
    // in the back buffer.
    void Start(int32_t size, TPoint offset);
    // The platform's sequence for a device found lost: the loss reported and the assets swept, the device
    // reset, the reset reported, the assets restored, the end of the reset reported and the draw cache
    // sized again. `whileLost` runs after the sweep, before the device is reset.
    void ResetLostDevice(const std::function<void()>& whileLost = {});

    TRenderer& R() { return *m_renderer; }
    TRendererImpl& BackEnd() { return *m_renderer->GetBackEnd(); }

    // Draws one frame with a capture texture of size x size set, and returns the capture texture (filled at
    // the frame's end), or its pixels.
    TTexturePtr CaptureFrameTexture(int32_t size, const std::function<void()>& draw);
    std::vector<uint32_t> CaptureFrame(int32_t size, const std::function<void()>& draw);

    TRenderer* m_renderer = nullptr;
    TLogCapture m_log;
};

}  // namespace QN50::test

// SPDX-License-Identifier: MIT
// The back buffer in the window: frames drawn straight into the window's framebuffer look exactly as frames
// drawn into a texture do, what the window shows once a frame is presented (1:1, scaled with bars, through
// multisampling), a lockable back buffer, render targets that borrow the back buffer's depth buffer, and
// how far presented frames may run ahead of their drawing.
#include <functional>
#include <string>

#include "tests/shim/gfx/gl/gl_fixture.h"
#include "tests/shim/gfx/gl_fences.h"
#include "tests/shim/gfx/window_pixels.h"

namespace shim::gfx::test {
namespace {

// The fixture's helpers run frames on the device, and the tests judge them by reading the back
// buffer, a texture target or the window's own pixels. DrawBothWays runs one scene on two targets
// for a pixel by pixel comparison, while SlowFrame gives the GPU enough work that waiting, or its
// absence, can be observed with GL fences. Frame brackets drawing with BeginScene and EndScene, so
// what it is given must not open a scene itself. An ASSERT in a helper leaves only that helper,
// not the test that called it.
class GlWindowTest : public GlDeviceTest {
protected:
    // The scene drawn on the back buffer and on a render-target texture of its size that borrows the
    // back buffer's depth surface; both read back.
    void DrawBothWays(const std::function<void()>& scene, std::vector<uint32_t>* window,
                      std::vector<uint32_t>* texture) {
        std::shared_ptr<IGfxSurface> backBuffer, depth;
        ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
        // Setup2d runs before each of the two passes, so that state left by the first does not
        // carry into the second.
        Setup2d();
        scene();
        *window = ReadTarget(backBuffer);

        std::shared_ptr<IGfxTexture> target;
        ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                          D3DPOOL_DEFAULT, &target),
                  D3D_OK);
        std::shared_ptr<IGfxSurface> surface;
        ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
        // Set explicitly, so that both passes test depth against the same surface whatever
        // changing the render target does to it.
        ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
        Setup2d();
        scene();
        *texture = ReadTarget(surface);
        // Only the colour target has to be put back for the next scene: the depth surface in use
        // is already the back buffer's.
        ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    }

    // If an ASSERT fails inside draws, only that callable returns, and EndScene still closes the
    // scene.
    void Frame(const std::function<void()>& draws) {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        draws();
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    }

    // A frame far slower to draw than to send (Setup2d first): 3,000 blended quads over the whole target.
    void SlowFrame(uint32_t color) {
        // With blending on, each quad's result depends on what lies beneath it, so the 3,000
        // layers cannot be reduced to the last one.
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        Frame([&] {
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
            for (int i = 0; i < 3000; ++i) DrawQuad(0, 0, kSize, kSize, color);
        });
    }

    // Vertices are used in the order given, so the caller decides the winding, which the culling
    // scene depends on.
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t color) {
        const TColorVertex v[3] = {
            {x0, y0, 0.1f, color, 0, 0}, {x1, y1, 0.1f, color, 0, 0}, {x2, y2, 0.1f, color, 0, 0}};
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TColorVertex)), D3D_OK);
    }

    void Present() { ASSERT_EQ(m_device->Present(), D3D_OK); }
};

TEST_F(GlWindowTest, FramesInTheWindowAreTheFramesATextureTargetGets) {
    // Depth is cleared along with the colour because both passes share one depth surface: without
    // it the second pass would be tested against the depths of the first.
    const auto clear = [this](uint32_t color) {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
    };
    // The callable runs twice, once per target, so it has to draw the same picture each time.
    struct TScene {
        const char* name;
        std::function<void()> draw;
    };
    const TScene scenes[] = {
        {"edges on pixel centres and between them",
         [&] {
             clear(0xFF000000);
             Frame([&] {
                 // An edge through a pixel's centre is settled by the fill rule, which could pick
                 // another row if one target is drawn the other way up. Whole, half and quarter
                 // coordinates give edges of both kinds.
                 DrawQuad(7.5f, 7.5f, 23.5f, 15.5f, 0xFFFF0000);
                 DrawQuad(30.25f, 3.75f, 41.5f, 20.5f, 0xFF00FF00);
                 Triangle(2, 40.5f, 30.5f, 33, 12, 62.5f, 0xFF0000FF);
                 Triangle(40, 40, 63.5f, 63.5f, 40.5f, 63, 0xFFFFFF00);
             });
         }},
        {"a viewport away from the corner",
         [&] {
             clear(0xFF000040);
             // The viewport covers rows 12 to 35. On a 64-row target that leaves 12 rows above and
             // 28 below, so a viewport measured from the wrong edge lands elsewhere.
             ASSERT_EQ(m_device->SetViewport(TGfxViewport{8, 12, 40, 24, 0.0f, 1.0f}), D3D_OK);
             // The projection takes the viewport's size, so coordinates count pixels from the
             // viewport's corner, not the target's.
             m_device->SetTransform(D3DTS_PROJECTION, PixelProjection(40, 24));
             // A clear is limited to the viewport, so this one leaves the border in the first
             // clear's colour.
             clear(0xFF004000);
             Frame([&] {
                 // The quad starts at x = -4, outside the viewport, so its left side must be cut
                 // off there.
                 DrawQuad(-4, 2, 30, 18.5f, 0xFFFF00FF);
                 Triangle(0, 0, 40, 24, 0, 24, 0x80FFFFFF);
             });
         }},
        {"a scissor rectangle and clear rectangles",
         [&] {
             clear(0xFF000000);
             const TGfxRect rects[2] = {{0, 0, 10, 6}, {50, 40, 64, 64}};
             EXPECT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
             // The quad below covers the whole target, but only the 36 by 21 pixels inside this
             // rectangle may change.
             m_device->SetScissorRect(TGfxRect{5, 9, 41, 30});
             m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
             Frame([&] { DrawQuad(0, 0, kSize, kSize, 0xFFFF8000); });
             // The scissor test is still on, so this clear, given no rectangles, may fill only 40
             // by 11 pixels.
             m_device->SetScissorRect(TGfxRect{20, 50, 60, 61});
             EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FFFF, 1.0f, 0), D3D_OK);
             // Switched off at the end because the scene is run again and begins with a clear
             // meant for the whole target.
             m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
         }},
        {"culling either winding",
         [&] {
             clear(0xFF000000);
             // Each turn draws one clockwise triangle (white) and one counter-clockwise (red).
             // Culling CW leaves the red one in the upper half; culling CCW leaves the white one
             // in the lower half.
             for (uint32_t cull : {D3DCULL_CW, D3DCULL_CCW}) {
                 m_device->SetRenderState(D3DRS_CULLMODE, cull);
                 const float y = cull == D3DCULL_CW ? 0.0f : 32.0f;
                 Frame([&] {
                     Triangle(0, y, 30, y, 0, y + 30, 0xFFFFFFFF);
                     Triangle(34, y, 34, y + 30, 63, y, 0xFFFF0000);
                 });
             }
             m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
         }},
        {"pretransformed vertices",
         [&] {
             clear(0xFF000000);
             // These vertices hold screen positions, so they bypass the transforms, and a path
             // that handles the target's orientation only in the projection would miss them.
             m_device->SetFVF(kFvfScreen);
             // The colour runs from green at the top to red at the bottom, so an upside-down quad
             // differs even where its outline would match.
             const TScreenVertex quad[4] = {{10.5f, 3, 0.2f, 1, 0xFF00FF00, 0, 0},
                                            {50, 3, 0.2f, 1, 0xFF00FF00, 1, 0},
                                            {50, 33.5f, 0.2f, 1, 0xFFFF0000, 1, 1},
                                            {10.5f, 33.5f, 0.2f, 1, 0xFFFF0000, 0, 1}};
             Frame([&] {
                 EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TScreenVertex)),
                           D3D_OK);
             });
         }},
        {"depth against the back buffer's depth surface",
         [&] {
             clear(0xFF000000);
             m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
             Frame([&] {
                 // The quads come out of depth order: green at 0.6 must stay behind red where they
                 // overlap, and blue at 0.1, drawn last, must cover both.
                 DrawQuadAtDepth(4, 4, 40, 40, 0.3f, 0xFFFF0000);
                 DrawQuadAtDepth(20, 20, 60, 60, 0.6f, 0xFF00FF00);
                 DrawQuadAtDepth(30, 0, 50, 64, 0.1f, 0xFF0000FF);
             });
         }},
        {"points and lines",
         [&] {
             clear(0xFF000000);
             // The same six vertices are drawn as three lines and then as six points, which land
             // on the lines' ends. The lines are shallow, steep and exactly horizontal.
             const TColorVertex lines[6] = {
                 {2, 2, 0.1f, 0xFFFFFFFF, 0, 0},   {60, 9, 0.1f, 0xFFFFFFFF, 0, 0},
                 {5, 60, 0.1f, 0xFFFF0000, 0, 0},  {9, 12, 0.1f, 0xFFFF0000, 0, 0},
                 {30, 30, 0.1f, 0xFF00FF00, 0, 0}, {40, 30, 0.1f, 0xFF00FF00, 0, 0}};
             Frame([&] {
                 EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(TColorVertex)), D3D_OK);
                 EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 6, lines, sizeof(TColorVertex)),
                           D3D_OK);
             });
         }},
    };
    for (const TScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        std::vector<uint32_t> window, texture;
        DrawBothWays(scene.draw, &window, &texture);
        ASSERT_EQ(window.size(), texture.size());
        size_t differ = 0;
        for (size_t i = 0; i < window.size(); ++i) {
            // The count goes up for every differing pixel, but only the first four are printed, so
            // a wholly wrong picture does not flood the log.
            if (window[i] != texture[i] && ++differ <= 4) {
                ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << ": " << std::hex << window[i]
                              << " in the window, " << texture[i] << " in the texture";
            }
        }
        EXPECT_EQ(differ, 0u);
        // Two empty pictures would also be equal, so at least one pixel has to differ from the
        // first.
        uint32_t background = window[0];
        EXPECT_TRUE(std::any_of(window.begin(), window.end(), [&](uint32_t c) { return c != background; }))
            << "the scene drew nothing";
    }
}

TEST_F(GlWindowTest, TheWindowShowsThePresentedFrameWholeScaledIntoItWhenItIsAnotherSize) {
    struct TCase {
        const char* name;
        uint32_t width, height;
        TGfxMultiSampleType samples;
    };
    for (const TCase& c : {TCase{"the window's size", kSize, kSize, D3DMULTISAMPLE_NONE},
                           TCase{"half the window's size", kSize / 2, kSize / 2, D3DMULTISAMPLE_NONE},
                           TCase{"wider than the window", kSize, kSize / 2, D3DMULTISAMPLE_NONE},
                           TCase{"multisampled", kSize, kSize, D3DMULTISAMPLE_4_SAMPLES}}) {
        SCOPED_TRACE(c.name);
        // All three fields are set again for each case, since the parameters read here still hold
        // the previous case's values.
        TGfxPresentParams params;
        m_device->GetPresentParameters(&params);
        params.BackBufferWidth = c.width;
        params.BackBufferHeight = c.height;
        params.MultiSampleType = c.samples;
        ASSERT_EQ(m_device->Reset(params), D3D_OK);
        // Four quadrants of different colours, so that a frame turned over or cut short shows.
        Setup2d(c.width, c.height);
        // The clear colour serves as the fourth quadrant, bottom right, which no quad covers.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
        const auto w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        Frame([&] {
            DrawQuad(0, 0, w / 2, h / 2, 0xFFFF0000);
            DrawQuad(w / 2, 0, w, h / 2, 0xFF00FF00);
            DrawQuad(0, h / 2, w / 2, h, 0xFFFFFFFF);
        });
        Present();

        const std::vector<uint32_t> shown = ReadWindowPixels(kSize, kSize);
        // Where a back-buffer point lands in the window: scaled to fit, centred, black bars elsewhere.
        const double scale = std::min(double(kSize) / c.width, double(kSize) / c.height);
        // In the wide case the scale is 1 and the picture half as high as the window, so a quarter
        // of the window stays free above it. In the other cases this is 0. No case is narrower in
        // shape than the window, so no left offset is needed.
        const double top = (kSize - c.height * scale) / 2;
        // The casts cut the scaled position down to the pixel that contains it. At half size the
        // scale is 2, so the point (0.5, 0.5) is window pixel (1, 1).
        auto at = [&](double x, double y) {
            return shown[static_cast<size_t>(top + y * scale) * kSize + static_cast<size_t>(x * scale)];
        };
        EXPECT_EQ(at(w / 4, h / 4), 0xFFFF0000u);
        EXPECT_EQ(at(w * 3 / 4, h / 4), 0xFF00FF00u);
        EXPECT_EQ(at(w / 4, h * 3 / 4), 0xFFFFFFFFu);
        EXPECT_EQ(at(w * 3 / 4, h * 3 / 4), 0xFF0000FFu);
        // Points half a pixel in from two opposite corners show that the frame reaches its edges
        // and is not cropped.
        EXPECT_EQ(at(0.5, 0.5), 0xFFFF0000u);
        EXPECT_EQ(at(w - 0.5, h - 0.5), 0xFF0000FFu);
        // Only the wide case leaves bars; elsewhere these two window pixels belong to the picture.
        if (top >= 1) {
            EXPECT_EQ(shown[0], 0xFF000000u) << "the bar above the picture";
            EXPECT_EQ(shown[kSize * kSize - 1], 0xFF000000u) << "the bar below the picture";
        }
    }
}

TEST_F(GlWindowTest, ALockableBackBufferReadsTheFrameAndWritesItsRectangle) {
    TGfxPresentParams params;
    m_device->GetPresentParameters(&params);
    params.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    // The back buffer is fetched after Reset, so that this is the surface made with the lockable
    // flag.
    std::shared_ptr<IGfxSurface> backBuffer;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    Setup2d();
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    Frame([&] { DrawQuad(0, 0, 16, 8, 0xFFFF0000); });

    TGfxLockedRect locked;
    ASSERT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch is in bytes and the pointer steps in 4-byte pixels, hence the division. The lambda
    // sees locked by reference, so it holds only while this lock is open.
    const auto row = [&](int y) { return static_cast<const uint32_t*>(locked.pBits) + y * locked.Pitch / 4; };
    // The quad is 16 by 8: (0, 0) and (15, 7) are its first and last pixels, and (0, 8) is the
    // first row below it.
    EXPECT_EQ(row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(row(7)[15], 0xFFFF0000u);
    EXPECT_EQ(row(8)[0], 0xFF102030u);
    EXPECT_EQ(row(63)[63], 0xFF102030u);
    ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);

    const TGfxRect rect{20, 30, 28, 34};
    ASSERT_EQ(backBuffer->LockRect(&locked, &rect, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        auto* pixels = static_cast<uint32_t*>(locked.pBits) + y * locked.Pitch / 4;
        // The 32 pixels are numbered in reading order, from 0xFF000000 at (20, 30) to 0xFF00001F
        // at (27, 33), so a shifted or flipped write shows.
        for (int x = 0; x < 8; ++x) pixels[x] = 0xFF000000u | static_cast<uint32_t>(y * 8 + x);
    }
    ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
    const std::vector<uint32_t> pixels = ReadTarget(backBuffer);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            uint32_t expected = x < 16 && y < 8 ? 0xFFFF0000u : 0xFF102030u;
            // Outside the locked rectangle the frame drawn earlier must survive, so writing back a
            // lock may not touch the rest of the buffer.
            if (x >= 20 && x < 28 && y >= 30 && y < 34) expected = 0xFF000000u | ((y - 30) * 8 + x - 20);
            ASSERT_EQ(pixels[y * kSize + x], expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(GlWindowTest, PresentReturnsOnlyOnceTheFrameTwoBeforeIsDrawn) {
    // Fences of the test's own, put in before each Present, tell which frames GL has finished.
    const TGlFences gl;
    ASSERT_TRUE(gl.Loaded());
    Setup2d();
    std::vector<GLsync> fences;
    for (int frame = 0; frame < 8; ++frame) {
        // Without a bound, these frames would queue up undrawn.
        SlowFrame(0x08FFFFFFu - static_cast<uint32_t>(frame));
        // The fence follows the frame's draws and precedes Present, so it signals once that
        // frame's drawing is done, whatever Present adds afterwards.
        fences.push_back(gl.Put());
        Present();
        // After frame n this checks fences 0 to n - 2: at frame 5, fences 0 to 3. Adding 2 to i,
        // not subtracting it from the unsigned size, keeps the first round from wrapping around.
        for (size_t i = 0; i + 2 < fences.size(); ++i) {
            EXPECT_TRUE(gl.Signalled(fences[i]))
                << "frame " << i << " not drawn when frame " << frame << " was presented";
        }
    }
    for (GLsync fence : fences) gl.deleteSync(fence);
}

TEST_F(GlWindowTest, AnEventQueryAnswersOnlyOnceEverythingAskedBeforeItIsDrawn) {
    const TGlFences gl;
    ASSERT_TRUE(gl.Loaded());
    std::shared_ptr<IGfxQuery> query;
    EXPECT_EQ(m_device->CreateQuery(static_cast<TGfxQueryType>(9), &query), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(m_device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    // It starts at 0, so the 1 expected below has to come from GetData.
    uint32_t done = 0;
    EXPECT_EQ(query->GetData(&done, sizeof(done), 0), D3D_OK)
        << "a query never issued has nothing to wait for";
    EXPECT_EQ(done, 1u);
    // An event query has only an end to issue, so a call without D3DISSUE_END is refused.
    EXPECT_EQ(query->Issue(0), D3DERR_INVALIDCALL);

    Setup2d();
    SlowFrame(0x08FFFFFFu);
    // A fence of the test's own tells when GL has drawn the frame.
    const GLsync fence = gl.Put();
    // Issued after the test's fence in the same command stream, so once the query reports done,
    // the fence must have been passed as well.
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    HRESULT answer;
    // S_FALSE means not finished yet. The flush flag gets the queued commands sent to GL; without
    // it the loop could wait for work that was never submitted. An error code also ends the loop
    // and fails the check below.
    while ((answer = query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH)) == S_FALSE) {
    }
    EXPECT_EQ(answer, D3D_OK);
    EXPECT_TRUE(gl.Signalled(fence)) << "the query answered before the frame was drawn";
    gl.deleteSync(fence);
}

}  // namespace
}  // namespace shim::gfx::test

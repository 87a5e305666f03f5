// SPDX-License-Identifier: MIT
// Frames that repeat the one before are left undrawn; a frame that differs anywhere, or that reads or
// changes what its held calls touch, is drawn whole and in order.
#include <SDL2/SDL.h>

#include <functional>

#include "shim/gfx/gl/gl_system.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace shim::gfx::test {
namespace {

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kYellow = 0xFFFFFF00;

class GlRepeatTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Setup2d();
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }

    // A frame: the whole back buffer cleared, then `draws`, and (unless `present` is false) presented.
    // Says whether the device left it undrawn.
    bool Frame(const std::function<void()>& draws, uint32_t background = kBlack, bool present = true) {
        const uint64_t repeated = GlRepeatedFrames(*m_device);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
        draws();
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        if (!present) return false;
        EXPECT_EQ(m_device->Present(), D3D_OK);
        return GlRepeatedFrames(*m_device) > repeated;
    }

    uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kSize + x]; }
};

TEST_F(GlRepeatTest, ARepeatedFrameIsLeftUndrawnAndOneThatDiffersAnywhereIsDrawnWhole) {
    std::shared_ptr<IGfxTexture> white = MakeTexture(1, 1, {0xFFFFFFFF});
    auto twoQuads = [&](float greenX) {
        return [this, greenX] {
            DrawQuad(0, 0, 32, 32, kRed);
            DrawQuad(greenX, 32, greenX + 32, 64, kGreen);
        };
    };
    EXPECT_FALSE(Frame(twoQuads(32)));
    const uint64_t calls = GlStateChangeCount(*m_device);
    EXPECT_TRUE(Frame(twoQuads(32)));
    EXPECT_TRUE(Frame(twoQuads(32)));
    EXPECT_EQ(GlStateChangeCount(*m_device), calls) << "an undrawn frame makes no GL calls";

    struct TCase {
        const char* name;
        std::function<void()> draws;
        uint32_t background;
        uint32_t expected[4];  // top left, top right, bottom left, bottom right quarter
    };
    const TCase cases[] = {
        {"the last draw moved", twoQuads(0), kBlack, {kRed, kBlack, kGreen, kBlack}},
        {"the clear's colour", twoQuads(0), kBlue, {kRed, kBlue, kGreen, kBlue}},
        {"a draw added at the end",
         [&] {
             twoQuads(0)();
             DrawQuad(32, 0, 64, 32, kYellow);
         },
         kBlue,
         {kRed, kYellow, kGreen, kBlue}},
        {"a texture bound", [&] {
             m_device->SetTexture(0, white);
             twoQuads(0)();
             DrawQuad(32, 0, 64, 32, kYellow);
             m_device->SetTexture(0, nullptr);
         },
         kBlue,
         {kRed, kYellow, kGreen, kBlue}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each is drawn when it first comes, with the calls held before the difference in their place.
        Frame(c.draws, c.background, false);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_EQ(m_device->Present(), D3D_OK);
        const uint32_t corners[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(ColorNear(At(pixels, corners[i][0], corners[i][1]), c.expected[i], 0, false))
                << "quarter " << i;
        }
        EXPECT_TRUE(Frame(c.draws, c.background)) << "and repeats the next time";
    }

    // A frame that ends early is carried out by Present.
    const uint64_t before = GlStateChangeCount(*m_device);
    EXPECT_FALSE(Frame([&] { DrawQuad(0, 0, 32, 32, kRed); }, kBlue));
    EXPECT_GT(GlStateChangeCount(*m_device), before);
}

TEST_F(GlRepeatTest, DrawsSampleATextureAsItWasWhenTheyWereMadeWithinAndAcrossFrames) {
    std::shared_ptr<IGfxTexture> texture = MakeTexture(1, 1, {kRed});
    ASSERT_TRUE(texture);
    // Each frame leaves the device's states as it found them, as a frame of the game does.
    auto left = [&] {
        m_device->SetTexture(0, texture);
        DrawQuad(0, 0, 32, 64, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
    };
    EXPECT_FALSE(Frame(left));
    EXPECT_TRUE(Frame(left));
    // Written between frames: the same calls draw something else.
    ASSERT_TRUE(FillLevel(*texture, 1, 1, {kBlue}));
    EXPECT_FALSE(Frame(left));
    EXPECT_TRUE(Frame(left));
    // Written within a frame after a held draw read it: that draw keeps the old pixels.
    Frame(
        [&] {
            left();
            ASSERT_TRUE(FillLevel(*texture, 1, 1, {kYellow}));
            m_device->SetTexture(0, texture);
            DrawQuad(32, 0, 64, 64, 0xFFFFFFFF);
            m_device->SetTexture(0, nullptr);
        },
        kBlack, false);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(At(pixels, 16, 32), kBlue, 0, false));
    EXPECT_TRUE(ColorNear(At(pixels, 48, 32), kYellow, 0, false));
    EXPECT_EQ(m_device->Present(), D3D_OK);
}

TEST_F(GlRepeatTest, FramesThatDependOnWhatEarlierFramesLeftAreAlwaysDrawn) {
    std::shared_ptr<IGfxSurface> backBuffer;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    std::shared_ptr<IGfxTexture> target;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    std::shared_ptr<IGfxSurface> targetSurface;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);

    // A window that may have lost its picture is drawn again.
    auto quad = [&] { DrawQuad(0, 0, 16, 16, kRed); };
    Frame(quad);
    EXPECT_TRUE(Frame(quad));
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&exposed);
    EXPECT_FALSE(Frame(quad));
    EXPECT_TRUE(Frame(quad));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    struct TCase {
        const char* name;
        std::function<void()> frame;
    };
    const TCase cases[] = {
        {"no whole clear first",
         [&] {
             m_device->BeginScene();
             const TGfxRect half{0, 0, 32, 64};
             m_device->Clear(1, &half, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
             DrawQuad(0, 0, 16, 16, kRed);
             m_device->EndScene();
             m_device->Present();
         }},
        {"a draw testing depth",
         [&] {
             Frame([&] {
                 m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
                 DrawQuadAtDepth(0, 0, 16, 16, 0.5f, kRed);
                 m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
             });
         }},
        {"a draw into a texture",
         [&] {
             Frame([&] {
                 m_device->SetRenderTarget(0, targetSurface);
                 DrawQuad(0, 0, 8, 8, kRed);
                 m_device->SetRenderTarget(0, backBuffer);
                 m_device->SetTexture(0, target);
                 DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
                 m_device->SetTexture(0, nullptr);
             });
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t repeated = GlRepeatedFrames(*m_device);
        for (int i = 0; i < 3; ++i) c.frame();
        EXPECT_EQ(GlRepeatedFrames(*m_device), repeated);
    }
}

TEST_F(GlRepeatTest, APictureThatStopsMovingIsSoonLeftUndrawnAgain) {
    // A long run of changing frames: the device records fewer of them to compare.
    for (int i = 0; i < 200; ++i) Frame([&, i] { DrawQuad(static_cast<float>(i % 48), 0, 16, 16, kRed); });
    int drawn = 0;
    while (drawn < 40 && !Frame([&] { DrawQuad(0, 0, 16, 16, kGreen); })) ++drawn;
    EXPECT_LT(drawn, 40) << "a still picture stays drawn every frame";
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Frame([&] { DrawQuad(0, 0, 16, 16, kGreen); }));
}

}  // namespace
}  // namespace shim::gfx::test

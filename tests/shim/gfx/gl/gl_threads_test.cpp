// SPDX-License-Identifier: MIT
// Device work from a second thread (the loader's uploads) through the shared upload context.
#include <thread>

#include "tests/shim/gfx/gl/gl_fixture.h"

namespace shim::gfx::test {
namespace {

// A loader thread creates and fills textures on the same device while the main thread owns the
// frames, and the main thread then draws each texture to see whether the pixels arrived. Results
// pass through shared pointers that the loader sets only after every step succeeded, so a null
// pointer after the join means a failed upload.
TEST_F(GlDeviceTest, TextureUploadedOnAnotherThreadIsDrawnHere) {
    std::shared_ptr<IGfxTexture> fromThread;
    std::shared_ptr<IGfxTexture> shared = MakeTexture(8, 8, std::vector<uint32_t>(64, 0xFF000000));
    ASSERT_TRUE(shared);
    // Drawn once, so that the main context holds it bound when the other thread changes it.
    DrawTexture(shared, 8, 8);

    const std::vector<uint32_t> green = Pattern(8, 8, 7);
    const std::vector<uint32_t> blue = Pattern(8, 8, 9);
    std::thread loader([&] {
        std::shared_ptr<IGfxTexture> texture;
        if (m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK) return;
        if (FillLevel(*texture, 8, 8, green) && FillLevel(*shared, 8, 8, blue)) fromThread = texture;
    });
    // The join must come before fromThread is read: it is the only synchronisation between the two
    // threads' use of that pointer.
    loader.join();
    ASSERT_TRUE(fromThread);
    EXPECT_EQ(DrawTexture(fromThread, 8, 8), green);
    EXPECT_EQ(DrawTexture(shared, 8, 8), blue);
}

TEST_F(GlDeviceTest, UploadsFromAnotherThreadInterleaveWithFrames) {
    Setup2d();
    // The vector has its full size before the thread starts, so the loader only assigns elements
    // and never moves the storage.
    std::vector<std::shared_ptr<IGfxTexture>> made(16);
    std::thread loader([&] {
        for (uint32_t i = 0; i < made.size(); ++i) {
            std::shared_ptr<IGfxTexture> texture;
            if (m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
                return;
            if (!FillLevel(*texture, 4, 4, std::vector<uint32_t>(16, 0xFF000000u | i))) return;
            made[i] = texture;
        }
    });
    for (int frame = 0; frame < 16; ++frame) {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // These frames only keep the main context busy during the uploads; their pixels are not
        // checked.
        DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    }
    loader.join();
    for (uint32_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(made[i]);
        // The index is part of the colour, so texture 5 must be 0xFF000005 and a mix-up between
        // textures shows.
        EXPECT_EQ(DrawTexture(made[i], 4, 4), std::vector<uint32_t>(16, 0xFF000000u | i));
    }
}

}  // namespace
}  // namespace shim::gfx::test

// SPDX-License-Identifier: MIT
#include "shim/gfx/null/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace shim::gfx {
namespace {

// Checks the recording system and its device as a pair: calls made on the device land in a log
// held by the system, with their arguments, results and copied draw data, and the tests compare
// that log with what they sent. The fixture makes a fresh 32 x 16 pair for each test and clears
// the log, so that only the test's own calls are in it. Failures queued in the log and options set
// on the system change what later calls return. Other tests lock surfaces and textures to read
// pixels back, simulate a device loss, or create textures on a second thread.
struct TVertex {
    // The fields follow the order of D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1: position, colour,
    // one pair of texture coordinates, 24 bytes in all.
    float x, y, z;
    uint32_t color;
    float u, v;
};

class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRecordingPair pair = CreateRecordingDevice(32, 16);
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_device
        // unchecked.
        ASSERT_TRUE(pair.device);
        m_system = pair.system;
        m_device = pair.device;
        m_system->Log().Clear();
    }
    TGfxCallLog& Log() { return m_system->Log(); }

    std::shared_ptr<TRecordingSystem> m_system;
    std::shared_ptr<IGfxDevice> m_device;
};

TEST_F(RecordingDeviceTest, CallsAreRecordedInOrderWithTheirArguments) {
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    std::shared_ptr<IGfxTexture> texture;
    ASSERT_EQ(m_device->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // The log writes a texture as its id, and a null texture as 0, so the id is needed for the
    // expected texts.
    const int64_t id = RecordedId(texture.get());
    m_device->SetTexture(0, texture);
    m_device->SetTexture(0, nullptr);
    // The refused call is logged as well, with the name of its error after it.
    EXPECT_EQ(m_device->SetRenderState(static_cast<TGfxRenderStateType>(300), 1), D3DERR_INVALIDCALL);

    // Enum values appear as plain numbers, such as 19 for D3DRS_SRCBLEND and 5 for
    // D3DBLEND_SRCALPHA; calls that succeed show no result.
    EXPECT_EQ(Log().Texts(), (std::vector<std::string>{
                                 "SetRenderState(19, 5)",
                                 "SetTextureStageState(0, 4, 4)",
                                 "SetSamplerState(1, 1, 2)",
                                 "CreateTexture(8, 4, 1, 0, 21, 1) -> #" + std::to_string(id),
                                 "SetTexture(0, " + std::to_string(id) + ")",
                                 "SetTexture(0, 0)",
                                 "SetRenderState(300, 1) = D3DERR_INVALIDCALL",
                             }));
    // Read back after the log was compared, so this call cannot disturb the expected list.
    uint32_t value = 0;
    m_device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, D3DBLEND_SRCALPHA);
}

TEST_F(RecordingDeviceTest, UserPointerDrawsKeepACopyOfTheirVerticesAndIndices) {
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    // The colours 1 to 4 tell the vertices apart.
    TVertex vertices[4] = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, {0, 1, 0, 3, 0, 0}, {1, 1, 0, 4, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    // This refused draw is logged too, which is why the good one is at index 1 below.
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(TVertex)), D3DERR_INVALIDCALL)
        << "no scene open";
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(TVertex)), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                               sizeof(TVertex)),
              D3D_OK);
    // Four vertices are passed, 0 to 3, so index 4 points past them and the draw is refused.
    const uint16_t outside[3] = {0, 1, 4};
    EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, outside, D3DFMT_INDEX16, vertices,
                                               sizeof(TVertex)),
              D3DERR_INVALIDCALL);
    vertices[0].color = 99;  // the caller's array is reused after the call

    const std::vector<TGfxCall> draws = Log().Named("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    // A fan of 2 triangles uses 2 + 2 = 4 vertices, so 4 * 24 = 96 bytes are kept.
    ASSERT_EQ(draws[1].vertices.size(), 4 * sizeof(TVertex));
    TVertex first;
    std::memcpy(&first, draws[1].vertices.data(), sizeof(first));
    // Still 1 and not 99, so the vertices were copied during the call.
    EXPECT_EQ(first.color, 1u);
    const std::vector<TGfxCall> indexed = Log().Named("DrawIndexedPrimitiveUP");
    ASSERT_EQ(indexed.size(), 2u);
    // The two pointers are left out of args; the index data they led to is in indices.
    EXPECT_EQ(indexed[0].args,
              (std::vector<int64_t>{D3DPT_TRIANGLELIST, 0, 4, 2, D3DFMT_INDEX16, sizeof(TVertex)}));
    // Counted in bytes: 2 triangles of 3 indices, 2 bytes each.
    EXPECT_EQ(indexed[0].indices.size(), 12u);
    EXPECT_EQ(indexed[1].result, D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, InjectedFailuresAreReturnedTheNamedNumberOfTimes) {
    Log().FailNext("BeginScene", D3DERR_DEVICELOST, 2);
    // Without a count the failure is given once, so the second CreateTexture below succeeds.
    Log().FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    std::shared_ptr<IGfxTexture> texture;
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_OUTOFVIDEOMEMORY);
    // A failed create leaves the caller's pointer empty.
    EXPECT_FALSE(texture);
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Injected failures count as calls: two failed and one succeeded.
    EXPECT_EQ(Log().Count("BeginScene"), 3u);
}

TEST_F(RecordingDeviceTest, ClearedBackBufferReadsBackThroughARenderTargetCopy) {
    // Clear fills only the viewport: x from 4 to 11 (4 + 8 - 1) and y from 2 to 7 (2 + 6 - 1).
    ASSERT_EQ(m_device->SetViewport(TGfxViewport{4, 2, 8, 6, 0.0f, 1.0f}), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    std::shared_ptr<IGfxSurface> backBuffer, copy;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // The copy must have the back buffer's size and format for GetRenderTargetData to take it.
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy),
              D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(backBuffer, copy), D3D_OK);
    TGfxLockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch is the distance between rows in bytes, so the pixel's address is worked out in bytes,
    // 4 to a pixel.
    auto pixel = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return value;
    };
    // The first and last pixels of the viewport, then the ones just left and just right of it,
    // which were not cleared.
    EXPECT_EQ(pixel(4, 2), 0xFF102030u);
    EXPECT_EQ(pixel(11, 7), 0xFF102030u);
    EXPECT_EQ(pixel(3, 2), 0u);
    EXPECT_EQ(pixel(12, 7), 0u);
    copy->UnlockRect();
    // The back buffer itself was not made lockable.
    EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, SixteenBitFormatsLockInTheirOwnPixelSizeWhenOffered) {
    // The current options are changed and handed back whole, so the other answers stay as they
    // were.
    TRecordingOptions options = m_system->GetOptions();
    options.textureFormats.push_back(D3DFMT_A4R4G4B4);
    m_system->SetOptions(options);
    EXPECT_EQ(
        m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
        D3D_OK);
    std::shared_ptr<IGfxTexture> texture;
    ASSERT_EQ(m_device->CreateTexture(5, 3, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture), D3D_OK);
    TGfxLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // 5 pixels of 2 bytes, with no padding after the row.
    EXPECT_EQ(locked.Pitch, 10);
    // The last pixel of the first row; the second lock must find it unchanged.
    static_cast<uint16_t*>(locked.pBits)[4] = 0xF0F0;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint16_t*>(locked.pBits)[4], 0xF0F0);
    texture->UnlockRect(0);
}

TEST_F(RecordingDeviceTest, CapabilityAndFormatAnswersFollowTheOptions) {
    TRecordingOptions options = m_system->GetOptions();
    options.caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
    options.refusedUsage = D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
    m_system->SetOptions(options);
    TGfxCaps caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    EXPECT_EQ(caps.MaxPrimitiveCount, 1048575u);
    // The refused usage turns down a query even for a format that is otherwise offered; the next
    // query, with another usage, succeeds.
    EXPECT_EQ(m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                          D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE,
                                          D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                          D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(
        m_system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
        D3DERR_NOTAVAILABLE);
    // SetUp's device already takes the system's only place.
    EXPECT_EQ(m_system->CreateDevice(0, D3DDEVTYPE_HAL, 0, {}).object, nullptr) << "one device per system";
}

TEST_F(RecordingDeviceTest, LossClearsDefaultPoolContentsUntilReset) {
    std::shared_ptr<IGfxTexture> dynamic;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic),
              D3D_OK);
    TGfxLockedRect locked;
    ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // 2 x 2 pixels of 4 bytes are 16 bytes.
    std::memset(locked.pBits, 0xAB, 16);
    dynamic->UnlockRect(0);

    m_device->SimulateDeviceLoss(true);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(), D3DERR_DEVICELOST);
    // The device is lost but ready to be reset, so the Reset below can succeed.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The texture can still be locked while the device is lost, but its 0xAB bytes now read as 0.
    ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5], 0);
    dynamic->UnlockRect(0);
    TGfxPresentParams params;
    // The device is reset with the parameters it already has, so nothing but the loss changes.
    m_device->GetPresentParameters(&params);
    ASSERT_EQ(m_device->Reset(params), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
}

TEST_F(RecordingDeviceTest, ResourcesWorkFromAnotherThreadWhileTheDeviceDraws) {
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    // The loader only creates and fills textures; scenes and draws stay on the test's thread.
    std::thread loader([this] {
        for (int i = 0; i < 50; ++i) {
            std::shared_ptr<IGfxTexture> texture;
            if (m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
                return;
            TGfxLockedRect locked;
            if (texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
                // 4 x 4 pixels of 4 bytes are 64 bytes.
                std::memset(locked.pBits, i, 64);
                texture->UnlockRect(0);
            }
        }
    });
    const TVertex triangle[3] = {};
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(TVertex));
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    }
    // Joined before counting, so that the loader's calls are all in the log.
    loader.join();
    EXPECT_EQ(Log().Count("CreateTexture"), 50u);
    EXPECT_EQ(Log().Count("DrawPrimitiveUP"), 50u);
}

}  // namespace
}  // namespace shim::gfx

// SPDX-License-Identifier: MIT
// Device textures on the recording device: formats, pools, sizes, locks, conversions and restore.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/settings.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/pixel_convert.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// ---- Conversions, no device ----

struct TFormatCase {
    TGfxFormat format;
    uint32_t in;        // 0xAARRGGBB
    uint32_t stored;    // the device pixel
    uint32_t readBack;  // 0xAARRGGBB again
};

// Each case sends one pixel through WriteDevicePixels, compares the raw device bytes, then reads
// those same bytes back. Bits a format cannot hold come back as zero. For R5G6B5, 0x80C84428 keeps
// red 0xC8 >> 3 = 25, green 0x44 >> 2 = 17 and blue 0x28 >> 3 = 5, which pack to 0xCA25; shifted
// up again they give C8, 44 and 28, with alpha 255.
TEST(PixelConvert, EveryKnownFormatBothWays) {
    const TFormatCase cases[] = {
        {D3DFMT_A8R8G8B8, 0x80C04020, 0x80C04020, 0x80C04020},
        {D3DFMT_X8R8G8B8, 0x80C04020, 0x00C04020, 0xFFC04020},  // no alpha bits: read as 255
        {D3DFMT_A8B8G8R8, 0x80C04020, 0x802040C0, 0x80C04020},
        {D3DFMT_X8B8G8R8, 0x80C04020, 0x002040C0, 0xFFC04020},
        {D3DFMT_R8G8B8, 0x80C04020, 0xC04020, 0xFFC04020},
        {D3DFMT_A2R10G10B10, 0x80C04020, 0xB0040080, 0x80C04020},
        {D3DFMT_A2B10G10R10, 0x80C04020, 0x88040300, 0x80C04020},
        {D3DFMT_R5G6B5, 0x80C84428, 0xCA25, 0xFFC84428},
        {D3DFMT_X1R5G5B5, 0x80C84428, 0x6505, 0xFFC84028},
        {D3DFMT_A1R5G5B5, 0x80C84428, 0xE505, 0x80C84028},
        {D3DFMT_A4R4G4B4, 0x80C84428, 0x8C42, 0x80C04020},
        {D3DFMT_X4R4G4B4, 0x80C84428, 0x0C42, 0xFFC04020},
        {D3DFMT_A8R3G3B2, 0x80C84428, 0x80C8, 0x80C04000},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        const TGfxFormatInfo info = ConvertibleFormat(c.format);
        const int bytes = static_cast<int>(info.bitsPerPixel / 8);
        // A format that reports no bits would leave the byte loop below with nothing to compare.
        // The count also serves as the row pitch, since the image is a single pixel.
        ASSERT_GT(bytes, 0);
        uint8_t device[4] = {};
        const bool opaque = info.alphaMask == 0;
        ASSERT_TRUE(WriteDevicePixels(c.format, &c.in, 1, 1, 1, device, bytes, 1, 1, opaque));
        uint32_t stored = 0;
        // Puts the bytes together lowest address first, so a 24-bit pixel stored as 20 40 C0
        // compares as 0xC04020.
        for (int i = 0; i < bytes; ++i) stored |= static_cast<uint32_t>(device[i]) << (8 * i);
        EXPECT_EQ(stored, c.stored) << std::hex << stored;
        uint32_t out = 0;
        ASSERT_TRUE(ReadDevicePixels(c.format, device, bytes, 1, 1, &out, 1, false));
        EXPECT_EQ(out, c.readBack) << std::hex << out;
    }
    uint32_t pixel = 0x12345678, out = 0;
    uint8_t device[4] = {};
    // A depth format has no colour conversion, so both directions must refuse it and report false.
    EXPECT_FALSE(WriteDevicePixels(D3DFMT_D16, &pixel, 1, 1, 1, device, 4, 1, 1, false));
    EXPECT_FALSE(ReadDevicePixels(D3DFMT_D16, device, 4, 1, 1, &out, 1, false));
    // A texture without alpha reads back opaque whatever its format holds.
    ASSERT_TRUE(
        ReadDevicePixels(D3DFMT_A8R8G8B8, reinterpret_cast<const uint8_t*>(&pixel), 4, 1, 1, &out, 1, true));
    EXPECT_EQ(out, 0xFF345678u);
}

// A 2 x 2 image goes into a 4 x 4 level that is prefilled with a marker value. The marker shows
// which pixels were left alone: only one extra column and one extra row may be written, not the
// whole remainder.
TEST(PixelConvert, ANarrowerImageRepeatsItsLastColumnAndRow) {
    const uint32_t image[2 * 2] = {1, 2, 3, 4};
    std::vector<uint32_t> level(4 * 4, 0xDEADBEEF);
    // The image's stride counts pixels (2), while the level's pitch counts bytes: 4 pixels of 4
    // bytes make 16.
    ASSERT_TRUE(WriteDevicePixels(D3DFMT_A8R8G8B8, image, 2, 2, 2, reinterpret_cast<uint8_t*>(level.data()),
                                  16, 4, 4, false));
    // Read as rows of four, this is 1 2 2, then 3 4 4, then 3 4 4 again, each followed by one
    // untouched pixel, and a last row that is wholly untouched.
    const std::vector<uint32_t> expected = {1,          2,          2,          0xDEADBEEF, 3, 4,
                                            4,          0xDEADBEEF, 3,          4,          4, 0xDEADBEEF,
                                            0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(level, expected);
}

// ---- On the recording device ----

class DeviceTextureTest : public ::testing::Test {
protected:
    void SetUp() override { Open({}); }

    // Builds a new device and a new back end, so a test can call it again to start over with other
    // options. The formats are selected last because they are asked of the new system, and they
    // must be known before a texture is created.
    void Open(TRecordingOptions options) {
        m_pair = CreateRecordingDevice(64, 64, options);
        m_backEnd = std::make_unique<TRendererImpl>();
        m_backEnd->SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
    }
    // Changes only the texture capabilities and keeps the other options and the device. Call it
    // before creating the textures that should be sized by the new rules.
    void SetTextureCaps(uint32_t caps) {
        TRecordingOptions options = m_pair.system->GetOptions();
        options.caps.TextureCaps = caps;
        m_pair.system->SetOptions(options);
    }
    TGfxCallLog& Calls() { return m_pair.system->Log(); }
    // Arguments of the latest CreateTexture call. With no call recorded it returns an empty
    // vector, so a comparison fails instead of reading past the log.
    std::vector<int64_t> LastCreation() {
        std::vector<TGfxCall> calls = Calls().Named("CreateTexture");
        return calls.empty() ? std::vector<int64_t>() : calls.back().args;
    }

    test::TLogCapture m_log;
    TRecordingPair m_pair;
    // Declared after the device pair and therefore destroyed before it, so the back end ends while
    // the pair is still alive.
    std::unique_ptr<TRendererImpl> m_backEnd;
};

// The adapter's list of accepted formats decides the choice. With the shortened list, A2R10G10B10
// is taken for render targets but passed over for alpha textures, which get A4R4G4B4, and the
// opaque format falls to R5G6B5.
TEST_F(DeviceTextureTest, FormatsAreTheFirstTheAdapterAccepts) {
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(TDxTextureData::GetRenderTargetFormat(), D3DFMT_A8R8G8B8);

    TRecordingOptions options;
    options.textureFormats = {D3DFMT_A2R10G10B10, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5};
    options.renderTargetFormats = {D3DFMT_A2R10G10B10};
    Open(options);
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), D3DFMT_R5G6B5);
    EXPECT_EQ(TDxTextureData::GetRenderTargetFormat(), D3DFMT_A2R10G10B10);

    // The render target list still holds the format accepted above, so what is lacking now is an
    // opaque texture format, and the selection as a whole fails.
    options.textureFormats = {D3DFMT_A8R8G8B8};
    m_pair.system->SetOptions(options);
    EXPECT_FALSE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
}

// Usage, pool and levels of each kind of texture: CreateTexture(width, height, levels, usage, format, pool).
TEST_F(DeviceTextureTest, EachKindGetsItsPoolAndUsage) {
    struct TKindCase {
        int32_t kind;
        bool alpha;
        // The expected CreateTexture arguments, in the order given above the test.
        std::vector<int64_t> created;
    };
    const TKindCase cases[] = {
        {TTexture::kPlain, false, {8, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED}},
        {TTexture::kPlain, true, {8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}},
        {TTexture::kRenderTarget, true, {8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT}},
        {TTexture::kDynamic, true, {8, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT}},
        {TTexture::kSystemMemory, false, {8, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM}},
    };
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TTexturePtr texture = TTexture::Create(8, 4, c.alpha, c.kind);
        ASSERT_TRUE(texture);
        EXPECT_EQ(LastCreation(), c.created);
        EXPECT_EQ(texture->GetState(), TAsset::kLoaded);
    }
    // The setting moves system-memory textures from the system-memory pool to the scratch pool.
    // The pool is the last recorded argument, hence back().
    SetConfig("scratch", "1");
    ASSERT_TRUE(TTexture::Create(8, 4, false, TTexture::kSystemMemory));
    EXPECT_EQ(LastCreation().back(), D3DPOOL_SCRATCH);

    TDxTextureData mipmapped;
    // The flags come before SetSize because SetSize is what creates the device texture. Zero
    // levels asks Direct3D for the full mipmap chain.
    mipmapped.SetFlag(TTextureData::kMipmaps | TTextureData::kAlpha, true);
    ASSERT_TRUE(mipmapped.SetSize(16, 16, false));
    EXPECT_EQ(LastCreation(),
              (std::vector<int64_t>{16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}));
}

// A 100 x 30 image on a device that needs powers of two (and, second, square textures).
TEST_F(DeviceTextureTest, PowerOfTwoDevicesPadTheImageWithItsEdge) {
    std::vector<uint32_t> image(100 * 30);
    // Each pixel holds its own index, so a misplaced one is noticed: column 99 of row 5 is 5 * 100
    // + 99 = 599, stored as 0xFF000257.
    for (size_t i = 0; i < image.size(); ++i) image[i] = 0xFF000000u | static_cast<uint32_t>(i);
    struct TCapsCase {
        uint32_t caps;
        int32_t width, height;
    };
    // The sides round up separately, 100 to 128 and 30 to 32. A device that also needs square
    // textures gets the larger side twice, 128 x 128.
    for (const TCapsCase& c : {TCapsCase{D3DPTEXTURECAPS_POW2, 128, 32},
                               TCapsCase{D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 128, 128}}) {
        SetTextureCaps(c.caps);
        TTexturePtr texture = TTexture::Create(100, 30, true, TTexture::kPlain);
        ASSERT_TRUE(texture);
        auto* surface = static_cast<TSurfaceTexture*>(texture.get());
        int32_t deviceWidth = 0, deviceHeight = 0;
        surface->GetDeviceSize(&deviceWidth, &deviceHeight);
        EXPECT_EQ(deviceWidth, c.width);
        EXPECT_EQ(deviceHeight, c.height);
        EXPECT_EQ(texture->GetWidth(), 100);
        TTexCoordRect rect;
        // Starts as true so that the check below proves GetSourceRect wrote to it.
        bool rotated = true;
        ASSERT_TRUE(texture->GetSourceRect(&rect, &rotated));
        EXPECT_FALSE(rotated);
        EXPECT_FLOAT_EQ(rect.left, 0.0f);
        EXPECT_FLOAT_EQ(rect.top, 0.0f);
        // The image's share of the padded texture: 100 / 128 = 0.78125 across, and 30 / 32 =
        // 0.9375 down, or 30 / 128 in the square case.
        EXPECT_FLOAT_EQ(rect.width, 100.0f / c.width);
        EXPECT_FLOAT_EQ(rect.height, 30.0f / c.height);
        ASSERT_TRUE(surface->GetTextureData()->Upload(100, 30, image.data()));
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockRead));
        // Lock reports the pitch in pixels, not bytes, which is why it can index the pixel pointer
        // directly.
        EXPECT_EQ(pitch, c.width);
        EXPECT_EQ(pixels[5 * pitch + 100], pixels[5 * pitch + 99]);  // column 100 repeats column 99
        EXPECT_EQ(pixels[5 * pitch + 99], image[5 * 100 + 99]);
        EXPECT_EQ(pixels[30 * pitch + 7], image[29 * 100 + 7]);  // row 30 repeats row 29
        EXPECT_EQ(pixels[31 * pitch + 7], 0u);                   // and only once
        texture->Unlock();
    }
    // System memory keeps the image's size exactly.
    TTexturePtr big = TTexture::Create(3000, 10, false, TTexture::kSystemMemory);
    // The power-of-two and square limits of the last loop round are still set here, yet 3000 x 10
    // must stay unpadded.
    ASSERT_TRUE(big);
    int32_t bigWidth = 0, bigHeight = 0;
    static_cast<TSurfaceTexture*>(big.get())->GetDeviceSize(&bigWidth, &bigHeight);
    EXPECT_EQ(bigWidth, 3000);
    EXPECT_EQ(bigHeight, 10);
}

TEST_F(DeviceTextureTest, LockModesAndTheirLimits) {
    TTexturePtr plain = TTexture::Create(4, 4, true, TTexture::kPlain);
    TTexturePtr target = TTexture::Create(4, 4, true, TTexture::kRenderTarget);
    ASSERT_TRUE(plain && target);
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    // An unknown mode must be refused without leaving the texture marked as locked.
    EXPECT_FALSE(plain->Lock(&pixels, &pitch, 3));
    EXPECT_FALSE(plain->IsLocked());
    ASSERT_TRUE(plain->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
    EXPECT_TRUE(plain->IsLocked());
    EXPECT_FALSE(plain->Lock(&pixels, &pitch, TTexture::kLockRead)) << "already locked";
    // Writes through the pointer of the first lock, so the refused second lock must have left
    // pixels as it was.
    pixels[0] = 0x11223344;
    plain->Unlock();
    ASSERT_TRUE(plain->Lock(&pixels, &pitch, TTexture::kLockRead));
    EXPECT_EQ(pixels[0], 0x11223344u);
    plain->Unlock();

    // Render targets are read only, through a system-memory copy of the target.
    EXPECT_FALSE(target->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
    ASSERT_TRUE(target->Lock(&pixels, &pitch, TTexture::kLockRead));
    // Exactly one copy: the refused read-write lock above must not have fetched the target's data.
    EXPECT_EQ(Calls().Count("GetRenderTargetData"), 1u);
    target->Unlock();
    // The texture data's own Clear refuses a render target, just as the read-write lock does.
    EXPECT_FALSE(static_cast<TSurfaceTexture*>(target.get())->GetTextureData()->Clear());
}

// Another device format than A8R8G8B8 is locked through a converted 32-bit copy, written back on unlock
// unless the lock was read only.
TEST_F(DeviceTextureTest, SixteenBitTexturesLockThroughACopy) {
    TRecordingOptions options;
    // Leaving A8R8G8B8 out of the list makes A4R4G4B4 the alpha format, so every lock in this test
    // has to convert.
    options.textureFormats = {D3DFMT_A4R4G4B4, D3DFMT_R5G6B5};
    Open(options);
    TTexturePtr texture = TTexture::Create(2, 1, true, TTexture::kPlain);
    ASSERT_TRUE(texture);
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockWrite));
    // The first pixel has only zero low nibbles and survives four bits per channel unchanged. The
    // second does not: 0xFF is kept as 0xF and reads back as 0xF0.
    pixels[0] = 0xF0A05010;
    pixels[1] = 0x80FFFFFF;
    texture->Unlock();
    ASSERT_TRUE(texture->Lock(&pixels, &pitch, TTexture::kLockRead));
    EXPECT_EQ(pixels[0], 0xF0A05010u);
    EXPECT_EQ(pixels[1], 0x80F0F0F0u);
    pixels[0] = 0;  // read only: not written back
    texture->Unlock();
    std::shared_ptr<IGfxBaseTexture> device = texture->GetDeviceTexture();
    TGfxLockedRect locked;
    // Locks the device texture itself, past the converting copy, to see what was really stored.
    ASSERT_EQ(std::static_pointer_cast<IGfxTexture>(device)->LockRect(0, &locked, nullptr, D3DLOCK_READONLY),
              D3D_OK);
    // 0xF0A05010 keeps the high nibble of each channel, F, A, 5 and 1. Finding 0xFA51 here also
    // shows that the zero written under the read-only lock never reached the device.
    EXPECT_EQ(static_cast<uint16_t*>(locked.pBits)[0], 0xFA51);
    std::static_pointer_cast<IGfxTexture>(device)->UnlockRect(0);
}

// The total follows the padded device size at four bytes a pixel. It starts at 128 * 32 * 4 + 16 *
// 16 * 4 = 17408 bytes, and shrinking the first texture to 4 x 4 must take off its old 16384 and
// add 64, leaving 1088.
TEST_F(DeviceTextureTest, TextureMemoryCountsDeviceSizes) {
    SetTextureCaps(D3DPTEXTURECAPS_POW2);
    EXPECT_EQ(m_backEnd->GetTextureMemory(), 0);
    {
        TTexturePtr a = TTexture::Create(100, 30, false, TTexture::kPlain);  // 128 x 32
        TTexturePtr b = TTexture::Create(16, 16, true, TTexture::kRenderTarget);
        EXPECT_EQ(m_backEnd->GetTextureMemory(), 128 * 32 * 4 + 16 * 16 * 4);
        auto* data = static_cast<TSurfaceTexture*>(a.get())->GetTextureData();
        ASSERT_TRUE(data->SetSize(4, 4, true));
        EXPECT_EQ(m_backEnd->GetTextureMemory(), 4 * 4 * 4 + 16 * 16 * 4);
    }
    // Both textures have left their scope, and each must have given back what it added.
    EXPECT_EQ(m_backEnd->GetTextureMemory(), 0);
    EXPECT_EQ(m_backEnd->AddTextureMemory(100), 100);
    // AddTextureMemory returns the new total and stops at zero: 100 - 150 gives 0, not -50.
    EXPECT_EQ(m_backEnd->AddTextureMemory(-150), 0);
}

// Without a ready device sizes are recorded and nothing else happens.
TEST_F(DeviceTextureTest, NoDeviceRecordsTheSizeOnly) {
    // An empty source takes the device away from the back end after the fixture has set it up.
    // SetSize still succeeds and keeps the size, while calls that need a device texture return
    // false.
    m_backEnd->SetDeviceSource(TDeviceSource());
    TDxTextureData data;
    EXPECT_TRUE(data.SetSize(10, 20, true));
    EXPECT_EQ(data.GetWidth(), 10);
    EXPECT_FALSE(data.GetDeviceTexture());
    uint32_t pixel = 0, *pixels = nullptr;
    int32_t pitch = 0;
    EXPECT_FALSE(data.Upload(1, 1, &pixel));
    EXPECT_FALSE(data.Lock(&pixels, &pitch, 0));
    EXPECT_FALSE(data.Clear());
    EXPECT_EQ(Calls().Count("CreateTexture"), 0u);
}

// A lost device drops the device texture; the reset brings back an empty one of the same size. When that
// fails, the message names the image and the device sizes and the back end hears of the failure.
TEST_F(DeviceTextureTest, RestoreAfterLossAndItsFailure) {
    // Padding makes the image size and the device size differ, so the failure message checked
    // below has to carry both.
    SetTextureCaps(D3DPTEXTURECAPS_POW2);
    int outOfMemory = 0;
    SetOutOfVideoMemoryHook([&outOfMemory] { ++outOfMemory; });
    TTexturePtr texture = TTexture::Create(100, 30, true, TTexture::kDynamic);
    ASSERT_TRUE(texture);
    // In this test OnSweep stands for the loss and drops the device texture, and OnUnload stands
    // for the reset and creates it again. The order matters, since the restore fills the place the
    // sweep emptied.
    texture->OnSweep();
    EXPECT_FALSE(texture->GetDeviceTexture());
    texture->OnUnload();
    EXPECT_TRUE(texture->GetDeviceTexture());
    // One call from Create and one from the restore.
    EXPECT_EQ(Calls().Count("CreateTexture"), 2u);

    texture->OnSweep();
    // Armed after the sweep, so the failure hits the restore's own CreateTexture call.
    Calls().FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    texture->OnUnload();
    EXPECT_FALSE(texture->GetDeviceTexture());
    EXPECT_EQ(m_log.Count("TDxTextureData::Restore: Failed to restore 100x30 texture (128,32)"), 1u);
    EXPECT_EQ(m_log.Count("DirectX Failure: texture:create"), 1u);
    EXPECT_EQ(m_log.Count("File dxtexturedata"), 1u);
    EXPECT_EQ(outOfMemory, 1);
    // The hook refers to the local counter, which ends with this test.
    SetOutOfVideoMemoryHook(nullptr);
}

}  // namespace
}  // namespace QN50

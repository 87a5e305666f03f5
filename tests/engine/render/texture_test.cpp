// SPDX-License-Identifier: MIT
// Texture assets on the recording device: names and options, masks, loading on the loader thread, empty
// textures, copies and saving.
#include <gtest/gtest.h>

#include "engine/base/settings.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture_data.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

// Checks the texture classes end to end against a device that only records, using picture files
// written for each test. A test writes pictures, asks for a texture by name and options or creates
// an empty one, then compares pixels read back through the texture's lock with values worked out
// by hand. Loading runs on another thread, so a test calls a waiting accessor such as GetWidth
// before it looks at the state. The fixture opens the asset folder before it sets up the device
// and the formats, and the textures of a test body are gone before TearDown closes the folder.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_assets.Open();
        m_pair = CreateRecordingDevice(64, 64);
        m_backEnd.SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
    }

    // The downcast is unchecked, so pass only textures whose concrete type is TSurfaceTexture.
    static TTextureData& Data(const TTexturePtr& texture) {
        return *static_cast<TSurfaceTexture*>(texture.get())->GetTextureData();
    }
    // Gives an empty vector when the lock fails, which is why some callers assert the size before
    // indexing.
    static std::vector<uint32_t> Pixels(const TTexturePtr& texture) {
        return test::ReadTexturePixels(texture);
    }

    void TearDown() override { m_assets.Close(); }

    void WritePicture(const std::string& name, int32_t width, int32_t height,
                      const std::vector<uint32_t>& pixels) {
        m_assets.WritePicture(name, width, height, pixels);
    }
    size_t LogCount(const std::string& text) const { return m_assets.LogCount(text); }

    test::TTextureAssetFolder m_assets;
    TRecordingPair m_pair;
    // Declared last and so destroyed first, while the device pair it was given still exists.
    TRendererImpl m_backEnd;
};

TEST_F(TextureTest, NamesResolveWithTheirOptionsKept) {
    WritePicture("a.png", 2, 2, test::Picture(2, 2, 1));
    WritePicture("b.png", 2, 2, test::Picture(2, 2, 2));
    WritePicture("b.jpg", 2, 2, test::Picture(2, 2, 3, true));
    // A name without an extension gains one, and "b" picks the .jpg although b.png exists too. A
    // name that has one keeps its spelling, and an unknown name resolves to nothing, options
    // included.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a.png"},
        {"a.png?alpha", "a.png?alpha"},
        {"b?alpha,mipmap", "b.jpg?alpha,mipmap"},
        {"B.PNG", "B.PNG"},
        {"c", ""},
        {"c?alpha", ""},
    };
    for (const auto& [name, resolved] : cases) EXPECT_STREQ(ResolveImagePath(name).CStr(), resolved) << name;

    EXPECT_FALSE(TTexture::Get("c"));
    TTexturePtr a = TTexture::Get("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(TTexture::Get("a"), a);
    EXPECT_EQ(TTexture::FindCached("a"), a);
    EXPECT_STREQ(a->GetName().CStr(), "a");
    EXPECT_EQ(a->GetWidth(), 2);  // waits for the loader
    EXPECT_EQ(a->GetState(), TAsset::kLoaded);
    EXPECT_EQ(Pixels(a), test::Picture(2, 2, 1));
    EXPECT_TRUE(a->HasAlpha()) << "an RGBA file";
    // The asset manager makes textures for the image extensions.
    EXPECT_EQ(m_assets.Manager().LoadAsset("a.png", true), TTexture::Get("a.png"));
}

TEST_F(TextureTest, NoqueueWaitsForTheFirstAccessor) {
    WritePicture("late.png", 3, 2, test::Picture(3, 2, 4));
    TTexturePtr late = TTexture::Get("late?noqueue");
    TTexturePtr queued = TTexture::Get("late");
    ASSERT_TRUE(late && queued);
    // The options are part of the cached name, so one file asked for in two ways gives two
    // textures.
    ASSERT_NE(late, queued);
    queued->GetWidth();
    // The loader has long finished the queued one; the other was never handed to it.
    EXPECT_EQ(late->GetState(), TAsset::kNotLoaded);
    EXPECT_FALSE(late->IsRenderTarget());
    EXPECT_FALSE(late->IsLocked());
    EXPECT_EQ(late->GetState(), TAsset::kNotLoaded) << "these accessors do not load";
    EXPECT_EQ(late->GetWidth(), 3);
    EXPECT_EQ(late->GetState(), TAsset::kLoaded);
}

// The options of a name, in the middle of a list: alpha, a mask name ending at the next comma, mipmaps.
TEST_F(TextureTest, OptionsSetFlagsAndTheMaskFillsAlpha) {
    const std::vector<uint32_t> image = test::Picture(4, 4, 5, true);
    std::vector<uint32_t> mask(16);
    // Only red varies, from 0 to 240, while green and blue stay at 0x12 and 0x34, so alpha taken
    // from another channel would show. Pixel 5 has the mask value 0xFF501234 and must end with
    // alpha 0x50 over its own colour.
    for (int i = 0; i < 16; ++i) mask[i] = 0xFF000000u | static_cast<uint32_t>(i * 16) << 16 | 0x1234;
    WritePicture("m.png", 4, 4, image);
    WritePicture("masks/m_mask.png", 4, 4, mask);
    TTexturePtr texture = TTexture::Get("m.png?alpha,mask=masks/m_mask.png,mipmap");
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetWidth(), 4);
    TTextureData& data = Data(texture);
    EXPECT_TRUE(data.HasFlag(TTextureData::kAlpha));
    EXPECT_TRUE(data.HasFlag(TTextureData::kMipmaps));
    EXPECT_FALSE(data.HasFlag(TTextureData::kAlphaFromFile));
    EXPECT_STREQ(data.GetMaskName().CStr(), "masks/m_mask.png");
    const std::vector<uint32_t> pixels = Pixels(texture);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], (image[i] & 0xFFFFFF) | static_cast<uint32_t>(i * 16) << 24);
}

// A JPEG takes alpha from the ".mask.png" beside it, unless "noalpha" keeps the texture opaque.
TEST_F(TextureTest, JpegWithItsMaskFile) {
    WritePicture("photo.jpg", 4, 2, std::vector<uint32_t>(8, 0xFF808080));
    std::vector<uint32_t> mask(8);
    for (int i = 0; i < 8; ++i) mask[i] = 0xFF000000u | static_cast<uint32_t>(i * 30) << 16;
    WritePicture("photo.mask.png", 4, 2, mask);

    TTexturePtr masked = TTexture::Get("photo");
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->HasAlpha());
    std::vector<uint32_t> pixels = Pixels(masked);
    ASSERT_EQ(pixels.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixels[i] >> 24, static_cast<uint32_t>(i * 30)) << i;
        // The colour went through lossy JPEG and gets a tolerance; the alpha came from a PNG and
        // must match exactly.
        EXPECT_NEAR(static_cast<int>(pixels[i] >> 16 & 0xFF), 0x80, 2);
    }

    TTexturePtr opaque = TTexture::Get("photo?noalpha");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->HasAlpha());
    EXPECT_STREQ(Data(opaque).GetMaskName().CStr(), "photo.mask.png") << "merged all the same";
    for (uint32_t pixel : Pixels(opaque)) EXPECT_EQ(pixel >> 24, 255u);
    // Reading 255 everywhere could also come from an alpha channel that happens to be full, so the
    // device format is checked as well.
    TGfxSurfaceDesc desc;
    ASSERT_EQ(std::static_pointer_cast<IGfxTexture>(opaque->GetDeviceTexture())->GetLevelDesc(0, &desc),
              D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
}

TEST_F(TextureTest, AMaskOfAnotherSizeMergesTheOverlap) {
    WritePicture("wide.png", 4, 2, test::Picture(4, 2, 6, true));
    // The 2x3 mask covers columns 0 and 1 of the 4x2 picture, and its third row has nothing to
    // land on. Pixel 5 (column 1) takes alpha 0x40 from the mask's red, while pixel 6 (column 2)
    // keeps the picture's 0xFF.
    WritePicture("small.png", 2, 3, std::vector<uint32_t>(6, 0xFF400000));
    TTexturePtr texture = TTexture::GetWithMask("wide", "small");
    ASSERT_TRUE(texture);
    // GetWithMask caches under the same name that the mask option would spell out.
    EXPECT_EQ(TTexture::FindCached("wide?mask=small"), texture);
    EXPECT_EQ(texture->GetState(), TAsset::kNotLoaded) << "loaded when first needed";
    const std::vector<uint32_t> pixels = Pixels(texture);
    ASSERT_EQ(pixels.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i] >> 24, i % 4 < 2 ? 0x40u : 0xFFu) << i;
    EXPECT_EQ(LogCount("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                       "[wide][small.png]"),
              1u);
    EXPECT_FALSE(TTexture::GetWithMask("wide", "nothing"));
}

TEST_F(TextureTest, OversizedImagesLoadOnlyAsSystemMemory) {
    WritePicture("big.png", 3000, 100, std::vector<uint32_t>(3000 * 100, 0xFF102030));
    TTexturePtr refused = TTexture::Get("big");
    ASSERT_TRUE(refused);
    // Called for its wait: the load has to be over before the state can read as failed.
    refused->GetWidth();
    EXPECT_EQ(refused->GetState(), TAsset::kFailed);
    EXPECT_EQ(refused->GetWidth(), 0);
    for (const char* name : {"big?slow", "big?simple"}) {
        TTexturePtr slow = TTexture::Get(name);
        ASSERT_TRUE(slow);
        EXPECT_EQ(slow->GetWidth(), 3000) << name;
        EXPECT_TRUE(slow->IsSystemMemory());
        int32_t width = 0, height = 0;
        static_cast<TSurfaceTexture*>(slow.get())->GetDeviceSize(&width, &height);
        EXPECT_EQ(width, 3000);
        EXPECT_EQ(height, 100);
    }
    // "big" is still held in its failed state, so a name not used before is needed to get a fresh
    // load under the new setting.
    SetConfig("autoslow", "1");
    TTexturePtr automatic = TTexture::Get("big?alpha");
    EXPECT_EQ(automatic->GetWidth(), 3000);
    EXPECT_TRUE(automatic->IsSystemMemory());
}

TEST_F(TextureTest, EmptyTexturesAreCachedUnderTheirAddress) {
    TTexturePtr texture = TTexture::Create(8, 8, true, TTexture::kDynamic);
    ASSERT_TRUE(texture);
    char key[40];
    // The key is the object's address in hex followed by a fixed suffix, which keeps unnamed
    // textures apart in the cache.
    std::snprintf(key, sizeof(key), "%llx:tex:r",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture.get())));
    EXPECT_EQ(TTexture::FindCached(key), texture);
    EXPECT_TRUE(Pixels(texture) == std::vector<uint32_t>(64, 0u)) << "created cleared";
    // The cache must not own its textures: dropping the last outside pointer destroys the object
    // and its entry can no longer be found.
    std::weak_ptr<TTexture> weak = texture;
    texture.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(TTexture::FindCached(key));
    EXPECT_FALSE(TSurfaceTexture::CreateEmpty(8, 8, true, TTexture::kPlain, true)->GetName().NotEmpty());
}

// Copies are clipped to both textures; a negative position cuts into the source rectangle.
TEST_F(TextureTest, CopyRectClipsToBothTextures) {
    TTexturePtr source = TTexture::Create(4, 4, true, TTexture::kPlain);
    TTexturePtr target = TTexture::Create(4, 3, true, TTexture::kPlain);
    const std::vector<uint32_t> picture = test::Picture(4, 4, 7);
    ASSERT_TRUE(Data(source).Upload(4, 4, picture.data()));
    // Position (-1, 1) drops source column 0 and target row 0. Source columns 1 to 3 of rows 0 and
    // 1 land in target columns 0 to 2 of rows 1 and 2, so target pixel 4 is picture[1], and column
    // 3 stays zero.
    source->CopyRect(-1, 1, nullptr, target);
    std::vector<uint32_t> expected(12, 0);
    for (int y = 1; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) expected[y * 4 + x] = picture[(y - 1) * 4 + x + 1];
    }
    EXPECT_EQ(Pixels(target), expected);
    // The rectangle runs past the 4x4 source and shrinks to its last two columns and rows, so
    // target pixel 0 is picture[10].
    const TRect part(2, 2, 9, 9);
    // Without this, pixels left from the first copy would remain around the smaller second one.
    target->Clear();
    source->CopyRect(0, 0, &part, target);
    expected.assign(12, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) expected[y * 4 + x] = picture[(y + 2) * 4 + x + 2];
    }
    EXPECT_EQ(Pixels(target), expected);
}

TEST_F(TextureTest, SavedFilesReadBackAsTextures) {
    TTexturePtr texture = TTexture::Create(5, 3, true, TTexture::kPlain);
    const std::vector<uint32_t> picture = test::Picture(5, 3, 8);
    ASSERT_TRUE(Data(texture).Upload(5, 3, picture.data()));
    EXPECT_FALSE(texture->Save("user:shot.bmp", 1.0f));
    EXPECT_EQ(LogCount("TSurfaceTexture::Save only supports .jpg and .png files"), 1u);
    ASSERT_TRUE(texture->Save("user:shot.png", 1.0f));
    ASSERT_TRUE(texture->Save("user:shot.jpg", 0.9f));
    // Save writes into the asset folder but the file index does not know the new files yet; names
    // resolve only after this scan.
    ScanFolder("assets", TString());
    TTexturePtr png = TTexture::Get("shot.png");
    ASSERT_TRUE(png);
    // PNG keeps every pixel, varying alpha included, so equality is exact; for the JPEG only the
    // width and the missing alpha are checked.
    EXPECT_EQ(Pixels(png), picture);
    TTexturePtr jpeg = TTexture::Get("shot.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->GetWidth(), 5);
    EXPECT_FALSE(jpeg->HasAlpha());
    EXPECT_FALSE(test::TestRendererLock()->IsHeldByCurrentThread()) << "every lock given back";
}

// After a device reset a named texture is read again and an empty one comes back empty.
TEST_F(TextureTest, DeviceResetReloadsNamedTextures) {
    WritePicture("r.png", 2, 2, test::Picture(2, 2, 9));
    TTexturePtr named = TTexture::Get("r");
    TTexturePtr empty = TTexture::Create(2, 2, true, TTexture::kRenderTarget);
    // Makes sure the first load is complete, so the read after the reset is really a second one.
    ASSERT_EQ(named->GetWidth(), 2);
    // Sweep takes the device textures away and ReleaseAll lets them return. The empty texture has
    // its own back at once, while the named one is checked after a pixel read, which needs the
    // file's contents again.
    m_assets.Manager().Sweep();
    EXPECT_FALSE(named->GetDeviceTexture());
    EXPECT_FALSE(empty->GetDeviceTexture());
    m_assets.Manager().ReleaseAll();
    EXPECT_TRUE(empty->GetDeviceTexture());
    EXPECT_EQ(Pixels(named), test::Picture(2, 2, 9));
    EXPECT_TRUE(named->GetDeviceTexture());
}

}  // namespace
}  // namespace QN50

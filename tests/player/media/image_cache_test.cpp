// SPDX-License-Identifier: MIT
// The image cache over the recording canvas, on pictures made by ImageMagick (and bitmaps written here
// where a palette must be known).
#include "player/media/image_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shim/canvas/recording_canvas.h"
#include "tests/player/media/media_fixture.h"

namespace zp {
namespace {

using shim::canvas::TRecordingCanvas;
using test::IndexedBitmap;

class ImageCacheTest : public test::MediaFolderTest {
protected:
    TRecordingCanvas m_canvas;
    TImageCache m_cache{m_canvas, m_host};

    // A pixel of a loaded pattern, read back from its texture.
    uint32_t Pixel(const TZPIm* entry, int pattern, int x, int y) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(entry != nullptr && entry->Texture &&
                    m_canvas.ReadPattern(*entry->Texture, pattern, pixels));
        if (pixels.empty()) return 0;
        return pixels[static_cast<size_t>(y * entry->Texture->PatternWidth() + x)];
    }
    TPicture Decode(const std::string& name) {
        const std::vector<uint8_t> bytes = Bytes("pictures/" + name);
        TPicture picture;
        std::string error;
        EXPECT_TRUE(DecodePicture(bytes.data(), bytes.size(), PictureFormatOfName(name), picture, &error))
            << name << ": " << error;
        return picture;
    }
};

TEST_F(ImageCacheTest, EveryLosslessFormatDecodesToTheSamePixels) {
    const TPicture opaque = Decode("src.png");
    ASSERT_EQ(opaque.Width, 7);
    for (const char* name : {"src24.bmp", "src8.bmp", "src.tga", "src_rle.tga"}) {
        const TPicture picture = Decode(name);
        EXPECT_EQ(picture.Pixels, opaque.Pixels) << name;
        EXPECT_FALSE(picture.HasAlpha) << name;
    }
    const TPicture alpha = Decode("srca.png");
    ASSERT_TRUE(alpha.HasAlpha);
    for (const char* name : {"srca32.bmp", "srca.tga"}) {
        const TPicture picture = Decode(name);
        EXPECT_EQ(picture.Pixels, alpha.Pixels) << name;
        EXPECT_TRUE(picture.HasAlpha) << name;
    }
    EXPECT_EQ(PictureFormatOfName("A.Tga"), EPictureFormat::Tga);
    EXPECT_EQ(PictureFormatOfName("a.JPEG"), EPictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatOfName("a.png"), EPictureFormat::Png);
    EXPECT_EQ(PictureFormatOfName("a.gif"), EPictureFormat::Bmp);

    // Damaged pictures are refused with a reason, never read past their end.
    for (const char* name : {"src24.bmp", "src8.bmp", "src.tga", "src_rle.tga", "srca32.bmp"}) {
        std::vector<uint8_t> bytes = Bytes(std::string("pictures/") + name);
        for (size_t keep : {size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
            TPicture picture;
            std::string error;
            EXPECT_FALSE(DecodePicture(bytes.data(), keep, PictureFormatOfName(name), picture, &error))
                << name << " cut to " << keep;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Pictures, HeadersFromTheFileCannotMisleadTheDecoders) {
    auto put = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // A 16-bit bitmap whose bit fields name no red and a green with a gap: red reads 0, green takes the
    // top 8 bits of the span from its lowest to its highest bit.
    std::vector<uint8_t> bmp{'B', 'M'};
    put(bmp, 14 + 40 + 12 + 4, 4);
    put(bmp, 0, 4);
    put(bmp, 14 + 40 + 12, 4);
    for (uint32_t v : {40u, 2u, 1u}) put(bmp, v, 4);
    put(bmp, 1, 2);
    put(bmp, 16, 2);
    put(bmp, 3, 4);
    for (int i = 0; i < 5; ++i) put(bmp, 0, 4);
    for (uint32_t mask : {0x0000u, 0x0F0Fu, 0x001Fu}) put(bmp, mask, 4);
    put(bmp, 0xFFFF, 2);
    put(bmp, 0x0000, 2);
    TPicture picture;
    std::string error;
    ASSERT_TRUE(DecodeBmp(bmp.data(), bmp.size(), picture, &error)) << error;
    EXPECT_EQ(picture.Pixels, (std::vector<uint32_t>{0xFF00F0FF, 0xFF000000}));

    // A run-length TGA that claims 8192 x 8192 pixels in a few bytes is refused before any is made.
    std::vector<uint8_t> tga{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put(tga, 8192, 2);
    put(tga, 8192, 2);
    tga.push_back(24);
    tga.push_back(0);
    for (int i = 0; i < 40; ++i) tga.push_back(0xFF);
    EXPECT_FALSE(DecodeTga(tga.data(), tga.size(), picture, &error));
    EXPECT_NE(error.find("cut short"), std::string::npos);
    // Sides within bounds whose product is not.
    EXPECT_FALSE(PictureSizeAllowed(16384, 16384));
    EXPECT_TRUE(PictureSizeAllowed(16384, 4096));
}

TEST_F(ImageCacheTest, SpriteSheetsAreCutByTheirDescriptions) {
    TZPIm* sheet = m_cache.LoadImage("pictures\\SHEET.png", false);
    ASSERT_TRUE(sheet->Texture);
    EXPECT_EQ(sheet->Name, "PICTURES\\SHEET.PNG");
    EXPECT_EQ(sheet->Texture->PatternCount(), 8);
    EXPECT_EQ(sheet->Texture->PatternWidth(), 8);
    EXPECT_EQ(sheet->Texture->PatternHeight(), 6);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(Pixel(sheet, p, 3, 3), 0xFF000000u | static_cast<uint32_t>(p + 1) << 20) << p;
    EXPECT_EQ(sheet->Size, 32 * 12 * 4);

    // "four" cannot be read: one column, two rows.
    TZPIm* broken = m_cache.LoadImage("pictures/broken.png", false);
    ASSERT_TRUE(broken->Texture);
    EXPECT_EQ(broken->Texture->PatternCount(), 2);
    EXPECT_EQ(broken->Texture->PatternWidth(), 32);

    // From the store: the description goes through "temp.an" in the user folder.
    test::FakeStore store;
    store.entries["STORE\\SHEET.PNG"] = Bytes("pictures/sheet.png");
    store.entries["STORE\\SHEET.AN"] = {'2', '\n', '1', '\n'};
    m_host.store = &store;
    TZPIm* stored = m_cache.LoadImage("store\\sheet.png", false);
    ASSERT_TRUE(stored->Texture);
    EXPECT_EQ(stored->Texture->PatternCount(), 2);
    EXPECT_EQ(stored->Texture->PatternWidth(), 16);
    EXPECT_EQ(Bytes("user/temp.an"), store.entries["STORE\\SHEET.AN"]);
}

TEST_F(ImageCacheTest, CompanionFilesGiveBitmapsAndJpegsTheirAlpha) {
    // Masks with a palette that is not the identity: the alpha is the byte stored, not the colour shown.
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = (255 - i) * 0x010101u;
    std::vector<uint8_t> indices(16 * 8);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 16 * 16 + i / 16);
    for (const char* name : {"pictures/ui/button_a.bmp", "pictures/ui/lamp.bmp", "pictures/ui/door.bmp"}) {
        Write(name, IndexedBitmap(16, 8, palette, indices));
    }
    std::vector<uint32_t> colours(256);
    for (uint32_t i = 0; i < 256; ++i) colours[i] = i << 16 | (255 - i) << 8 | 0x40;
    Write("pictures/ui/plain_a.bmp", IndexedBitmap(16, 8, colours, indices));
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) >
                3)
                return false;
        }
        return (got >> 24) == (want >> 24);
    };
    const struct {
        const char* name;
        uint32_t colour;  // RGB of the companion JPEG
    } cases[] = {
        {"pictures\\ui\\BUTTON_A.BMP", 0x3080C0},   // BUTTON.JPG gives the colour
        {"pictures\\ui\\lamp.bmp", 0xC08030},       // LAMP_.JPG gives the colour
        {"pictures\\ui\\door_open.jpg", 0x30C080},  // DOOR.BMP gives the alpha
    };
    for (const auto& c : cases) {
        TZPIm* entry = m_cache.LoadImage(c.name, false);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{15, 7}}) {
            const uint32_t alpha = indices[static_cast<size_t>(y * 16 + x)];
            EXPECT_PRED2(near, Pixel(entry, 0, x, y), alpha << 24 | c.colour)
                << c.name << " at " << x << "," << y;
        }
        // The opaque rectangle bounds the pixels whose alpha is not 0 (all but the corner).
        EXPECT_EQ(entry->Opaque, (TOpaqueRect{0, 0, 15, 7})) << c.name;
    }
    // No companion: the bitmap's own colours, opaque.
    TZPIm* plain = m_cache.LoadImage("pictures/ui/plain_a.bmp", false);
    EXPECT_EQ(Pixel(plain, 0, 5, 3), 0xFF000000u | colours[indices[3 * 16 + 5]]);

    // "*": each pixel its alpha in all four channels; "#": greys. Each an entry of its own.
    TZPIm* grey = m_cache.LoadImage("*pictures/ui/button_a.bmp", false);
    EXPECT_EQ(Pixel(grey, 0, 5, 3), 0x01010101u * indices[3 * 16 + 5]);
    TZPIm* greyscale = m_cache.LoadImage("#pictures/ui/plain_a.bmp", false);
    const uint32_t c = colours[indices[3 * 16 + 5]];
    const uint32_t average = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) + 1) / 3;
    EXPECT_EQ(Pixel(greyscale, 0, 5, 3), 0xFF000000u | average * 0x010101u);
    // The greyscale option changes only bitmaps.
    TZPIm* png = m_cache.LoadImage("#pictures/src.png", false);
    EXPECT_EQ(Pixel(png, 0, 3, 2), Pixel(m_cache.LoadImage("pictures/src.png", false), 0, 3, 2));
    EXPECT_NE(png, m_cache.Find("pictures/src.png"));
    EXPECT_EQ(m_cache.Entries().size(), 8u);
}

TEST_F(ImageCacheTest, TheOpaqueRectangleBoundsThePixelsWithAlpha) {
    EXPECT_EQ(m_cache.LoadImage("pictures/margin.png", false)->Opaque, (TOpaqueRect{5, 2, 9, 6}));
    // Pictures without alpha are opaque all over.
    EXPECT_EQ(m_cache.LoadImage("pictures/ui/button.jpg", false)->Opaque, (TOpaqueRect{0, 0, 15, 7}));
}

TEST_F(ImageCacheTest, DeferredPicturesAreCountedOnceAndLoadLater) {
    m_cache.SetLoadNow(false);
    TZPIm* deferred = m_cache.LoadImage("pictures/src.png", false);
    m_cache.LoadImage("pictures/src.png", false);
    EXPECT_FALSE(deferred->Texture);
    EXPECT_EQ(deferred->UseCount, 2);
    EXPECT_EQ(m_cache.ForLoadCount(), 1);
    // Pinned pictures load at once.
    EXPECT_TRUE(m_cache.LoadImage("pictures/margin.png", true)->Texture);
    EXPECT_EQ(m_cache.ForLoadPos(), 1);

    // A screen switch loads what was registered: each picture counted, each followed by the loading
    // screen's progress, each ending with a timer reset.
    m_host.loading = true;
    m_host.tick = 7;
    m_cache.SetLoadNow(true);
    m_cache.LoadImage("pictures/src.png", false);
    EXPECT_TRUE(deferred->Texture);
    EXPECT_EQ(deferred->LastUse, 7u);
    EXPECT_EQ(m_cache.ForLoadPos(), 2);
    EXPECT_EQ(m_host.loadingProcesses, 1);
    EXPECT_EQ(m_host.timerResets, 2);

    // With AlwaysLoadIm a deferred picture loads when its texture is asked for.
    m_cache.SetLoadNow(false);
    TZPIm* late = m_cache.LoadImage("pictures/sheet.png", false);
    m_cache.SetLoadNow(true);
    m_host.tick = 9;
    EXPECT_FALSE(m_cache.GetImTexture(late));
    EXPECT_EQ(late->LastUse, 9u);
    m_host.alwaysLoad = true;
    EXPECT_TRUE(m_cache.GetImTexture(late));
    EXPECT_EQ(m_cache.GetImTexture(nullptr), nullptr);
}

TEST_F(ImageCacheTest, MissingPicturesAreLookedForOnce) {
    test::FakeStore store;
    m_host.store = &store;
    TZPIm* missing = m_cache.LoadImage("pictures/none.png", false);
    m_cache.LoadImage("pictures/NONE.png", false);
    EXPECT_TRUE(missing->Missing);
    EXPECT_FALSE(missing->Texture);
    EXPECT_EQ(store.lookups["PICTURES/NONE.PNG"], 1);
    // Names never leave the folder; a picture that does not decode is missing too.
    EXPECT_TRUE(m_cache.LoadImage("../pictures/src.png", false)->Missing);
    Write("pictures/bad.png", {1, 2, 3});
    EXPECT_TRUE(m_cache.LoadImage("pictures/bad.png", false)->Missing);
    EXPECT_EQ(m_cache.GetImTexture(missing), nullptr);
}

TEST_F(ImageCacheTest, TheMemoryBudgetEvictsTheOldestUnpinnedTextures) {
    // Four pictures of 9,000,000 bytes at ticks 1 to 4, after a pinned first entry.
    auto loadAll = [this](TImageCache& cache) {
        cache.LoadImage("pictures/margin.png", true);
        for (uint32_t n = 1; n <= 4; ++n) {
            m_host.tick = n;
            cache.LoadImage("pictures/big" + std::to_string(n) + ".png", false);
        }
    };
    m_host.maxMem = 20000000;  // at most 25,000,000 is no budget
    loadAll(m_cache);
    for (const TZPIm& entry : m_cache.Entries()) EXPECT_TRUE(entry.Texture) << entry.Name;
    EXPECT_EQ(m_cache.MemoryTotal(), 36000000 + 20 * 10 * 4);

    m_host.maxMem = 30000000;
    TImageCache budgeted(m_canvas, m_host);
    loadAll(budgeted);
    // 36 MB passed 1.1 x 30 MB: the oldest goes, and 27 MB are left.
    EXPECT_FALSE(budgeted.Find("pictures/big1.png")->Texture);
    for (const char* kept :
         {"pictures/margin.png", "pictures/big2.png", "pictures/big3.png", "pictures/big4.png"}) {
        EXPECT_TRUE(budgeted.Find(kept)->Texture) << kept;
    }
    EXPECT_EQ(budgeted.MemoryTotal(), 27000000);
}

TEST_F(ImageCacheTest, UnusedTexturesAreReleasedAndAllReloadKeepingTheirAge) {
    m_host.tick = 3;
    TZPIm* used = m_cache.LoadImage("pictures/src.png", false);
    m_host.tick = 5;
    TZPIm* unused = m_cache.LoadImage("pictures/margin.png", false);
    TZPIm* pinned = m_cache.LoadImage("pictures/sheet.png", true);
    m_cache.ClearImageUseCounts();
    m_cache.LoadImage("pictures/src.png", false);
    m_cache.ReleaseUnusedImages();
    EXPECT_TRUE(used->Texture);
    EXPECT_FALSE(unused->Texture);
    EXPECT_TRUE(pinned->Texture);

    m_host.tick = 100;
    const int textures = m_canvas.LiveTextures();
    m_cache.ReloadTextures();
    EXPECT_EQ(m_canvas.LiveTextures(), textures);
    EXPECT_TRUE(used->Texture);
    EXPECT_FALSE(unused->Texture);
    EXPECT_EQ(used->LastUse, 3u);
    EXPECT_EQ(pinned->LastUse, 5u);
    EXPECT_EQ(m_cache.MemoryTotal(), used->Size + pinned->Size);
}

}  // namespace
}  // namespace zp

// SPDX-License-Identifier: MIT
// The image codecs against pictures made by ImageMagick and OpenJPEG's encoder, each compared with an
// independent decoding (ImageMagick's raw dump) or with the values the file format defines.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <zlib.h>
#include <cstdio>  // jpeglib.h needs FILE first

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

namespace {

using namespace QN50;

// Loads pictures through Decode, which fills a TDecoded with the result and the success flag, and
// compares the pixels with dumps, known values or the source that was saved. Fixtures come from
// disk, or are altered as bytes and registered as memory files; saved pictures go to the temporary
// tree through "user:" names. Decoded pixels are four bytes in the order blue, green, red, alpha,
// with rows packed tightly, while the pictures handed to the savers have padded rows. That
// difference is why written pictures are not compared as one block.
const std::string kFixtures = qntest::BuildPath(QN_IMAGE_FIXTURES);

// A file that cannot be opened gives an empty vector instead of an error, which the size check in
// DifferenceFromDump turns into a failure.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TString Fixture(const std::string& name) {
    return TString(("::" + kFixtures + "/" + name).c_str());
}

// A decoding through the codecs' own holder, with the result kept for the checks.
struct TDecoded {
    using EKind = TDecodedImage::EDecoder;
    static constexpr EKind kPng = TDecodedImage::kPng;
    static constexpr EKind kJpeg = TDecodedImage::kJpeg;
    static constexpr EKind kJp2 = TDecodedImage::kJp2;

    // Has to be set before Decode, which picks the codec by it; the PNG checks rely on the
    // default.
    EKind kind = kPng;
    bool ok = false;
    TDecodedImage image;
    // Points to the buffer that image holds: nothing here frees it, and it is null after a failed
    // load.
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool hasAlpha = false;

    // Rows follow each other without padding, so in a picture 64 pixels wide At(1, 2) is byte (2 *
    // 64 + 1) * 4 = 516. Coordinates are not checked.
    const uint8_t* At(int x, int y) const { return pixels + (static_cast<size_t>(y) * width + x) * 4; }
};

// Copies the results after a failure too, which lets the checks for bad files see that no pixels
// were left behind.
void Decode(const TString& path, TDecoded& out) {
    out.ok = out.image.Load(out.kind, path);
    out.pixels = out.image.GetPixels();
    out.width = out.image.GetWidth();
    out.height = out.image.GetHeight();
    out.hasAlpha = out.image.HasAlpha();
}

// Largest difference of any byte against a raw RGBA dump (the decoders give BGRA).
int DifferenceFromDump(const TDecoded& image, const std::vector<uint8_t>& rgba) {
    EXPECT_EQ(rgba.size(), static_cast<size_t>(image.width) * image.height * 4);
    // The EXPECT above records a mismatch but carries on, so this return keeps the loop from
    // reading past the pixels. Two bytes differ by at most 255, so 256 exceeds the tolerances in
    // the table.
    if (rgba.size() != static_cast<size_t>(image.width) * image.height * 4) return 256;
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t* bgra = image.pixels + i;
        int channels[4][2] = {
            {bgra[2], rgba[i]}, {bgra[1], rgba[i + 1]}, {bgra[0], rgba[i + 2]}, {bgra[3], rgba[i + 3]}};
        for (auto& [ours, theirs] : channels) worst = std::max(worst, std::abs(ours - theirs));
    }
    return worst;
}

class ImageCodecs : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        SetFileSystemRoots(TString(m_root.c_str()), TString(), TString());
    }
};

// tolerance is the largest difference allowed in one byte. dump may belong to another file of the
// same picture: interlaced.png is held against the dump of rgba8.png.
struct TDumpCase {
    TDecoded::EKind kind;
    const char* file;
    const char* dump;
    bool hasAlpha;
    int tolerance;
};

// Every decodable fixture with an independent decoding of it.
TEST_F(ImageCodecs, DecodedPicturesMatchAnIndependentDecoder) {
    const TDumpCase cases[] = {
        {TDecoded::kPng, "rgba8.png", "rgba8.png.rgba", true, 0},
        {TDecoded::kPng, "interlaced.png", "rgba8.png.rgba", true, 0},
        {TDecoded::kPng, "rgb8.png", "rgb8.png.rgba", false, 0},
        {TDecoded::kPng, "pal_trns.png", "pal_trns.png.rgba", true, 0},
        {TDecoded::kPng, "pal.png", "pal.png.rgba", false, 0},
        {TDecoded::kPng, "grey1.png", "grey1.png.rgba", false, 0},
        {TDecoded::kPng, "grey_alpha.png", "grey_alpha.png.rgba", true, 0},
        // The same library decodes for ImageMagick; a step of rounding is allowed.
        {TDecoded::kJpeg, "photo.jpg", "photo.jpg.rgba", false, 1},
        {TDecoded::kJpeg, "progressive.jpg", "progressive.jpg.rgba", false, 1},
        {TDecoded::kJpeg, "grey.jpg", "grey.jpg.rgba", false, 1},
        // Lossless JPEG 2000 gives back its source exactly.
        {TDecoded::kJp2, "rgb.jp2", "photo.ppm.rgba", false, 0},
        {TDecoded::kJp2, "raw.j2k", "photo.ppm.rgba", false, 0},
        {TDecoded::kJp2, "rgba.jp2", "rgba8.png.rgba", true, 0},
    };
    for (const TDumpCase& c : cases) {
        SCOPED_TRACE(c.file);
        TDecoded image;
        image.kind = c.kind;
        Decode(Fixture(c.file), image);
        // Ends the test at the first picture that does not load, since its pixels would be null in
        // the comparison.
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_LE(DifferenceFromDump(image, ReadBytes(kFixtures + "/" + c.dump)), c.tolerance);
    }
}

TEST_F(ImageCodecs, PngPalettesReportAlphaOnlyWithATransparencyChunk) {
    TDecoded withChunk, without;
    Decode(Fixture("pal_trns.png"), withChunk);
    Decode(Fixture("pal.png"), without);
    ASSERT_TRUE(withChunk.ok && without.ok);
    EXPECT_TRUE(withChunk.hasAlpha);
    EXPECT_EQ(withChunk.At(2, 2)[3], 0);    // the transparent palette entry
    EXPECT_EQ(withChunk.At(1, 1)[0], 255);  // blue, opaque
    EXPECT_EQ(withChunk.At(1, 1)[3], 255);
    EXPECT_FALSE(without.hasAlpha);
    // Without the chunk the fourth byte is still written, as 255, so the pixels read as opaque.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(without.pixels[i * 4 + 3], 255);
}

TEST_F(ImageCodecs, Png16BitGreyKeepsTheHighByte) {
    TDecoded image;
    Decode(Fixture("grey16.png"), image);
    ASSERT_TRUE(image.ok);
    EXPECT_FALSE(image.hasAlpha);
    std::vector<uint8_t> samples = ReadBytes(kFixtures + "/grey16.gray16");
    ASSERT_EQ(samples.size(), static_cast<size_t>(image.width * image.height * 2));
    bool sawUnevenLowByte = false;
    for (int i = 0; i < image.width * image.height; ++i) {
        const uint8_t* pixel = image.pixels + i * 4;
        // The samples are big-endian, so the high byte comes first: 0x12 0x90 must give 0x12, not
        // the 0x13 of rounding.
        uint8_t high = samples[i * 2];
        sawUnevenLowByte |= samples[i * 2 + 1] >= 0x80;  // where rounding would give high + 1
        EXPECT_EQ(pixel[0], high);
        EXPECT_EQ(pixel[1], high);
        EXPECT_EQ(pixel[2], high);
        EXPECT_EQ(pixel[3], 255);
    }
    // Guards the check itself: without a low byte of at least 0x80 in the fixture, cutting and
    // rounding would look alike.
    EXPECT_TRUE(sawUnevenLowByte);
}

// A gamma chunk of 1.0 brightens for a 2.2 display, (v / 255) ^ (1 / 2.2); the 0.45455 that ImageMagick
// writes by default matches the display and changes nothing. Alpha is never corrected.
TEST_F(ImageCodecs, PngGammaIsCorrectedForTheDisplay) {
    TDecoded linear, display;
    Decode(Fixture("gamma10.png"), linear);
    Decode(Fixture("gamma045.png"), display);
    ASSERT_TRUE(linear.ok && display.ok);
    std::vector<uint8_t> dump = ReadBytes(kFixtures + "/gamma10.png.rgba");
    ASSERT_EQ(dump.size(), 16u);
    const uint8_t* p = linear.At(3, 0);
    // For v = 128, 64 and 32, the values the second picture shows, the formula gives 186.4, 136.0
    // and 99.3. Index 2 is red, so the checks run red, green, blue.
    EXPECT_EQ(p[2], 186);
    EXPECT_EQ(p[1], 136);
    EXPECT_EQ(p[0], 99);
    EXPECT_EQ(p[3], dump[3]);
    EXPECT_TRUE(linear.hasAlpha);
    const uint8_t* q = display.At(3, 0);
    EXPECT_EQ(q[2], 128);
    EXPECT_EQ(q[1], 64);
    EXPECT_EQ(q[0], 32);
    EXPECT_EQ(q[3], 255);
}

// What a bad file gives: a failure with nothing allocated (the leak checker watches the rest).
TEST_F(ImageCodecs, BadFilesFailCleanly) {
    // A damaged PNG or JPEG file is logged with its name and the decoder's reason; a missing one is not.
    const struct {
        TDecoded::EKind kind;
        const char* file;
        // Null means that the loop checks the failure alone and not the log.
        const char* reason;
    } cases[] = {
        {TDecoded::kPng, "trunc.png", "Read Error"},
        {TDecoded::kPng, "notpng.png", "not a PNG file"},
        {TDecoded::kPng, "missing.png", nullptr},
        {TDecoded::kJpeg, "cmyk.jpg", "Unsupported color conversion request"},
        {TDecoded::kJpeg, "empty.jpg", "Empty input file"},
        {TDecoded::kJpeg, "notpng.png", "Not a JPEG file"},
        {TDecoded::kJp2, "fake.jp2", nullptr},
        {TDecoded::kJp2, "photo.jpg", nullptr},
        {TDecoded::kJp2, "missing.jp2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The log keeps growing over the cases, and notpng.png occurs twice, so just the text
        // added by this load is searched.
        const std::string before = LogText();
        TDecoded image;
        image.kind = c.kind;
        Decode(Fixture(c.file), image);
        EXPECT_FALSE(image.ok);
        EXPECT_EQ(image.pixels, nullptr);
        const std::string logged = LogText().substr(before.size());
        if (!c.reason) continue;
        const std::string line = std::string(c.file) + " cannot be read: " + c.reason;
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
    }
    const std::string missing = LogText();
    EXPECT_EQ(missing.find("missing.png"), std::string::npos);
}

TEST_F(ImageCodecs, PngLoadFreesABufferItIsHanded) {
    // Allocated with malloc, as the loader takes over the buffer behind the pointer. The pointer
    // must come back null even though the load fails, or the caller could free the old buffer
    // again.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(64));
    int32_t width = 0, height = 0;
    bool alpha = false;
    EXPECT_FALSE(LoadPngImage(Fixture("notpng.png"), &pixels, &width, &height, &alpha));
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(ImageCodecs, JpegMessagesGoToTheLog) {
    TDecoded cut, empty;
    cut.kind = empty.kind = TDecoded::kJpeg;
    // A JPEG whose data stops early still loads at its full 64 x 64 size and leaves a message in
    // the log, while a file without data fails. The return value alone does not tell a caller that
    // a picture is cut.
    Decode(Fixture("cut.jpg"), cut);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.width, 64);
    EXPECT_EQ(cut.height, 64);
    EXPECT_NE(LogText().find("Premature end of JPEG file"), std::string::npos);
    Decode(Fixture("empty.jpg"), empty);
    EXPECT_FALSE(empty.ok);
    EXPECT_NE(LogText().find("Empty input file"), std::string::npos);
}

// Precision 8 passes unchanged; 12-bit samples are scaled to their top 8 bits.
TEST_F(ImageCodecs, Jp2GreyOfEightAndTwelveBits) {
    for (const char* name : {"grey8", "grey12"}) {
        SCOPED_TRACE(name);
        TDecoded image;
        image.kind = TDecoded::kJp2;
        Decode(Fixture(std::string(name) + ".jp2"), image);
        ASSERT_TRUE(image.ok);
        EXPECT_FALSE(image.hasAlpha);
        // The source: a binary PGM of 8 x 8 samples, one byte each below 256, else two (big-endian).
        std::vector<uint8_t> pgm = ReadBytes(kFixtures + "/" + name + ".pgm");
        bool wide = std::string(name) == "grey12";
        size_t sampleBytes = wide ? 2 : 1;
        ASSERT_EQ(image.width * image.height, 64);
        // Counts back from the end, so the PGM's text header need not be parsed: the samples are
        // the last 64 bytes, or the last 128 at two bytes each.
        size_t start = pgm.size() - 64 * sampleBytes;
        for (int i = 0; i < 64; ++i) {
            // A 12-bit sample fills the low bits of its two bytes, so 0x0A 0xBC is 0xABC, and
            // dropping four bits leaves 0xAB.
            int v = wide ? (pgm[start + i * 2] << 8 | pgm[start + i * 2 + 1]) >> 4 : pgm[start + i];
            const uint8_t* pixel = image.pixels + i * 4;
            ASSERT_EQ(pixel[0], v) << i;
            EXPECT_EQ(pixel[1], v);
            EXPECT_EQ(pixel[2], v);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

// Components subsampled by two cover two pixels each way.
TEST_F(ImageCodecs, Jp2SubsampledComponentsAreRepeated) {
    TDecoded image;
    image.kind = TDecoded::kJp2;
    Decode(Fixture("sub.jp2"), image);
    ASSERT_TRUE(image.ok);
    // The 32 x 32 source's samples lie two grid points apart: the grid is 63 points wide.
    EXPECT_EQ(image.width, 63);
    EXPECT_EQ(image.height, 63);
    // Compares two opposite corners of each 2 x 2 block. Column and row 62 have no partner in a
    // grid of 63 points, and the + 1 in the loop bounds leaves them out.
    for (int y = 0; y + 1 < image.height; y += 2) {
        for (int x = 0; x + 1 < image.width; x += 2) {
            ASSERT_EQ(std::memcmp(image.At(x, y), image.At(x + 1, y + 1), 4), 0) << x << "," << y;
        }
    }
}

// Writes the highest byte first: 60000 is 0xEA60 and becomes 00 00 EA 60. The caller makes sure
// that at + 3 lies inside the vector.
void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Headers that announce pictures of 60000 x 60000 pixels are refused before anything that large is
// allocated (the sanitizer would stop the test on such an allocation).
TEST_F(ImageCodecs, OversizedHeadersAreRefused) {
    std::vector<uint8_t> png = ReadBytes(kFixtures + "/rgb8.png");
    PutBigEndian32(png, 16, 60000);  // IHDR width and height, then a fresh CRC
    PutBigEndian32(png, 20, 60000);
    // The chunk's CRC covers its type and data, 4 + 13 bytes from offset 12. With the old value
    // the file would be refused for its checksum and the size limit would go untried.
    PutBigEndian32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));

    std::vector<uint8_t> jpeg = ReadBytes(kFixtures + "/photo.jpg");
    bool patched = false;
    // Looks for the frame header, baseline (C0) or progressive (C2). After the marker come two
    // length bytes and the precision, so the height starts at i + 5 and the width at i + 7; the
    // bound keeps the last write, at i + 8, inside the vector.
    for (size_t i = 2; i + 9 < jpeg.size() && !patched; ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = jpeg[i + 7] = 0xEA;  // height and width 60000
            jpeg[i + 6] = jpeg[i + 8] = 0x60;
            patched = true;
        }
    }
    ASSERT_TRUE(patched);

    std::vector<uint8_t> j2k = ReadBytes(kFixtures + "/raw.j2k");
    ASSERT_EQ(j2k[2], 0xFF);
    ASSERT_EQ(j2k[3], 0x51);  // SIZ: marker, length, capabilities, then the grid's width and height
    PutBigEndian32(j2k, 8, 60000);
    PutBigEndian32(j2k, 12, 60000);

    RegisterMemoryFile("big.png", png.data(), png.size());
    RegisterMemoryFile("big.jpg", jpeg.data(), jpeg.size());
    RegisterMemoryFile("big.j2k", j2k.data(), j2k.size());
    // At four bytes a pixel each picture would need 14,400,000,000 bytes, so a size worked out in
    // 32 bits would wrap.
    TDecoded a, b, c;
    b.kind = TDecoded::kJpeg;
    c.kind = TDecoded::kJp2;
    Decode("big.png", a);
    Decode("big.jpg", b);
    Decode("big.j2k", c);
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(b.ok);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(!a.pixels && !b.pixels && !c.pixels);
}

// Pictures come from memory blocks and pack members as well as from disk.
TEST_F(ImageCodecs, DecodersReadMemoryFiles) {
    std::vector<uint8_t> bytes[3] = {ReadBytes(kFixtures + "/rgba8.png"), ReadBytes(kFixtures + "/photo.jpg"),
                                     ReadBytes(kFixtures + "/rgb.jp2")};
    const char* names[3] = {"mem/a.png", "mem/b.jpg", "mem/c.jp2"};
    const char* disk[3] = {"rgba8.png", "photo.jpg", "rgb.jp2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        RegisterMemoryFile(names[i], bytes[i].data(), bytes[i].size());
        TDecoded fromMemory, fromDisk;
        // Relies on kPng, kJpeg and kJp2 being consecutive in this order, which is also the order
        // of the three arrays.
        fromMemory.kind = fromDisk.kind = static_cast<TDecoded::EKind>(TDecodedImage::kPng + i);
        Decode(names[i], fromMemory);
        Decode(Fixture(disk[i]), fromDisk);
        ASSERT_TRUE(fromMemory.ok && fromDisk.ok);
        ASSERT_EQ(fromMemory.width * fromMemory.height, fromDisk.width * fromDisk.height);
        EXPECT_EQ(std::memcmp(fromMemory.pixels, fromDisk.pixels, fromDisk.width * fromDisk.height * 4), 0);
    }
}

// A picture with a row pitch wider than its rows, in a pattern that uses every byte value.
std::vector<uint8_t> MakePicture(int width, int height, int pitch) {
    // Padding bytes keep 0xEE, so a writer that took the rows as tightly packed would mix them
    // into the picture.
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[y * pitch + x * 4];
            // Pixel (3, 2) becomes 24, 16, 235, 50. The alpha wraps at 256, so x = 16 in row 0
            // gives 0 again.
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(255 - x * 4 - y * 4);
            p[3] = static_cast<uint8_t>(x * 16 + y);
        }
    }
    return pixels;
}

TEST_F(ImageCodecs, PngWrittenAndReadBack) {
    // A row takes 13 * 4 = 52 bytes, which leaves 12 bytes of padding up to the pitch.
    const int width = 13, height = 7, pitch = 64;
    std::vector<uint8_t> source = MakePicture(width, height, pitch);
    ASSERT_TRUE(SavePngImage("user:out/saved.png", width, height, pitch, source.data()));
    TDecoded image;
    Decode("user:out/saved.png", image);
    ASSERT_TRUE(image.ok);
    EXPECT_TRUE(image.hasAlpha);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(std::memcmp(image.At(0, y), &source[y * pitch], width * 4), 0) << y;
    }
    EXPECT_FALSE(SavePngImage("nowhere:saved.png", width, height, pitch, source.data()));

    // Encoded into memory, the same file.
    std::vector<uint8_t> encoded = {1, 2, 3};
    // encoded starts with three bytes of its own, so an encoder that appended instead of replacing
    // would not match the file.
    ASSERT_TRUE(EncodePngImage(width, height, pitch, source.data(), &encoded));
    TFile* file = FileOpen("user:out/saved.png", kFileRead);
    ASSERT_NE(file, nullptr);
    // One byte more than expected: were the file longer than the encoding, FileRead would return a
    // larger count.
    std::vector<uint8_t> saved(encoded.size() + 1);
    EXPECT_EQ(FileRead(file, saved.data(), saved.size()), encoded.size());
    FileClose(file);
    saved.resize(encoded.size());
    EXPECT_EQ(encoded, saved);
    EXPECT_FALSE(EncodePngImage(width, height, width * 4 - 1, source.data(), &encoded)) << "pitch too small";
}

// Quantisation tables libjpeg makes for a quality.
std::vector<UINT16> TablesForQuality(int quality) {
    // Compresses nothing: the tables can be read once the parameters are set. jpeg_set_defaults
    // needs the input colour space before it and installs tables of its own, so jpeg_set_quality
    // has to follow it.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Two tables of 64 values, luminance and chrominance, copied out because jpeg_destroy_compress
    // releases them.
    std::vector<UINT16> values;
    for (int t = 0; t < 2; ++t)
        values.insert(values.end(), info.quant_tbl_ptrs[t]->quantval,
                      info.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return values;
}

std::vector<UINT16> TablesOfFile(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    // Reading the header is enough, as it takes in the tables that stand ahead of the picture
    // data; nothing is decompressed.
    jpeg_read_header(&info, TRUE);
    std::vector<UINT16> values;
    for (int t = 0; t < 2; ++t) {
        // A slot the file does not fill is null and skipped, which makes the result shorter and so
        // unequal to the 128 values of TablesForQuality.
        if (info.quant_tbl_ptrs[t])
            values.insert(values.end(), info.quant_tbl_ptrs[t]->quantval,
                          info.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return values;
}

TEST_F(ImageCodecs, JpegWrittenAtQualityAndReadBack) {
    const int width = 32, height = 16, pitch = 32 * 4 + 8;
    std::vector<uint8_t> source = MakePicture(width, height, pitch);
    ASSERT_TRUE(SaveJpegImage("user:saved.jpg", 0.9f, width, height, pitch, source.data()));
    // The quality of 0.9 has to reach libjpeg as 90. 0.9f lies slightly below 0.9, so cutting off
    // the fraction of its product with 100 could give 89; the next check shows that the tables
    // would reveal it.
    EXPECT_EQ(TablesOfFile((m_root / "saved.jpg").string()), TablesForQuality(90));
    EXPECT_NE(TablesForQuality(90), TablesForQuality(89));

    TDecoded image;
    image.kind = TDecoded::kJpeg;
    Decode("user:saved.jpg", image);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // JPEG loses detail, so the colours are held to a mean difference below 4 over 32 * 16 * 3 =
    // 1536 bytes. The source's alpha is not stored, and 255 comes back in its place.
    double error = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) error += std::abs(image.At(x, y)[c] - source[y * pitch + x * 4 + c]);
            ASSERT_EQ(image.At(x, y)[3], 255);
        }
    }
    EXPECT_LT(error / (width * height * 3), 4.0);
}

}  // namespace

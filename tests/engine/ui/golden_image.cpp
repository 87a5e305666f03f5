// SPDX-License-Identifier: MIT
#include "tests/engine/ui/golden_image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qntest {

namespace {

// Checks a drawn image against a stored PNG and leaves pictures behind when they disagree.
// MatchesGolden builds the paths from environment variables, loads the golden through ReadPng and
// compares it channel by channel; WritePng stores a new golden or the images for a failure. Both
// PNG functions convert between file bytes and 0xAARRGGBB words, so the comparison sees the same
// layout on either side.
std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

}  // namespace

// Creates the parent folders first, because fopen does not. Returns false when the file cannot be
// opened or libpng cannot set up its structs.
bool WritePng(const std::string& path, const TestImage& image) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null png leaves info null too, so the test stops before png_jmpbuf would use it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 4);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            // PNG wants R, G, B, A byte order: the word 0x80112233 becomes the bytes 11 22 33 80.
            row[4 * x + 0] = static_cast<png_byte>(Channel(p, 16));
            row[4 * x + 1] = static_cast<png_byte>(Channel(p, 8));
            row[4 * x + 2] = static_cast<png_byte>(Channel(p, 0));
            row[4 * x + 3] = static_cast<png_byte>(Channel(p, 24));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A false result can come after the size and pixels were already replaced, so callers must check
// it before using the image.
bool ReadPng(const std::string& path, TestImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set between the two read calls, this makes libpng convert the file's own format to four
    // bytes a pixel, which fits one word of `pixels`.
    png.format = PNG_FORMAT_BGRA;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
    // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
    const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

::testing::AssertionResult MatchesGolden(const TestImage& actual, const std::string& name,
                                         int channelTolerance, int pixelTolerance) {
    const std::string golden = EnvOr("QN_SOURCE_DIR", ".") + "/tests/golden/" + name + ".png";
    // Returns before the golden is read, so a missing one can be created this way.
    if (EnvOr("QN_UPDATE_GOLDEN", "") == "1") {
        if (!WritePng(golden, actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "wrote " << golden;
    }
    const std::string out = EnvOr("QN_BINARY_DIR", ".") + "/golden-out/" + name;
    TestImage expected;
    if (!ReadPng(golden, expected)) {
        WritePng(out + ".actual.png", actual);
        return ::testing::AssertionFailure() << "no golden " << golden << "; actual image in " << out
                                             << ".actual.png (QN_UPDATE_GOLDEN=1 writes it)";
    }
    // Must precede the loop, which uses one index for both images.
    if (expected.width != actual.width || expected.height != actual.height) {
        WritePng(out + ".actual.png", actual);
        return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                             << ", golden " << expected.width << "x" << expected.height;
    }
    TestImage diff(actual.width, actual.height, 0);
    int differing = 0, worst = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        // The largest of the four channel differences, so a pixel counts once: 0xFF102030 against
        // 0xFF142031 gives 4, which passes a tolerance of 4 but not 3.
        int delta = 0;
        for (int shift : {0, 8, 16, 24}) {
            delta = std::max(delta,
                             std::abs(Channel(actual.pixels[i], shift) - Channel(expected.pixels[i], shift)));
        }
        worst = std::max(worst, delta);
        if (delta > channelTolerance) {
            ++differing;
            diff.pixels[i] = 0xFFFF0000u;
        } else {
            // Quarters each colour; the mask drops bits shifted in from the neighbouring channel,
            // so 0xFF8040 becomes 0x3F2010. Alpha is forced opaque.
            diff.pixels[i] = 0xFF000000u | ((actual.pixels[i] >> 2) & 0x3F3F3Fu);
        }
    }
    // Exactly `pixelTolerance` differing pixels still pass.
    if (differing > pixelTolerance) {
        WritePng(out + ".actual.png", actual);
        WritePng(out + ".diff.png", diff);
        return ::testing::AssertionFailure()
               << name << ": " << differing << " pixels differ (largest channel delta " << worst << "); see "
               << out << ".actual.png and .diff.png";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace qntest

// SPDX-License-Identifier: MIT
// Texture uploads and image decoding. The conversion into a device format is compared with a plain copy
// of the same bytes (the bound for A8R8G8B8, which needs no change); the decoders with the size of what
// they produce (bytes/second of decoded pixels) on a 1024 x 1024 picture written by the engine's encoders.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/pixel_convert.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

constexpr int32_t kSide = 1024;

std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            // Each channel wraps at 256, and alpha is always opaque. For x = 100, y = 3: red is
            // 300 & 255 = 44, green 15 and blue 100 ^ 3 = 103, giving 0xFF2C0F67.
            pixels[static_cast<size_t>(y) * kSide + x] =
                0xFF000000u | static_cast<uint32_t>((x * 3) & 0xFF) << 16 |
                static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
        }
    }
    return pixels;
}

void BM_Convert(benchmark::State& state, TGfxFormat format) {
    const std::vector<uint32_t> picture = Picture();
    // Four bytes per pixel is enough for each format registered below; R5G6B5 fills only the first
    // half.
    std::vector<uint8_t> level(static_cast<size_t>(kSide) * kSide * 4);
    // The pitch is in bytes: 4096 for the 32-bit formats, 2048 for R5G6B5.
    const int32_t pitch = kSide * static_cast<int32_t>(BytesPerPixel(format));
    for (auto _ : state) {
        WriteDevicePixels(format, picture.data(), kSide, kSide, kSide, level.data(), pitch, kSide, kSide,
                          false);
        benchmark::DoNotOptimize(level.data());
    }
    // Counts the 4-byte source pixels whatever the format's own size, so the R5G6B5 rate compares
    // pixel for pixel with BM_CopyBaseline. The 64-bit iteration count comes first, which keeps
    // the whole product in 64 bits.
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK_CAPTURE(BM_Convert, A8R8G8B8, D3DFMT_A8R8G8B8);
BENCHMARK_CAPTURE(BM_Convert, X8R8G8B8, D3DFMT_X8R8G8B8);
BENCHMARK_CAPTURE(BM_Convert, R5G6B5, D3DFMT_R5G6B5);

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<uint32_t> picture = Picture();
    std::vector<uint32_t> level(picture.size());
    for (auto _ : state) {
        std::memcpy(level.data(), picture.data(), picture.size() * 4);
        // Makes the buffer's address escape, so the compiler cannot drop the copy as unused.
        benchmark::DoNotOptimize(level.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_CopyBaseline);

// A folder of its own for the encoded pictures, removed at exit.
struct TTempFolder {
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn_texture_bench_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, hence the writable string. On failure
        // path stays empty, which tells the destructor there is nothing to remove.
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument; an exception
        // leaving a destructor would end the program.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& Folder() {
    // Created on the first call and shared by the PNG and JPEG runs, then destroyed at normal
    // program exit.
    static TTempFolder folder;
    return folder.path;
}

// The picture is encoded and saved once before the loop, so the timing covers only the image
// object's lifetime and Load. The decoder picks both the file name and the encoder, which keeps
// the two formats in separate files within the shared folder.
void BM_Decode(benchmark::State& state, TDecodedImage::EDecoder decoder) {
    const std::vector<uint32_t> picture = Picture();
    SetFileSystemRoots(Folder().c_str(), TString(), TString());
    const TString name = decoder == TDecodedImage::kPng ? "user:picture.png" : "user:picture.jpg";
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture.data());
    const bool written = decoder == TDecodedImage::kPng
                             ? SavePngImage(name, kSide, kSide, kSide * 4, bytes)
                             : SaveJpegImage(name, 0.9f, kSide, kSide, kSide * 4, bytes);
    if (!written) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    for (auto _ : state) {
        // A fresh image for every pass, so no iteration starts with the pixels or buffers of the
        // one before; its destruction is timed too.
        TDecodedImage image;
        benchmark::DoNotOptimize(image.Load(decoder, name));
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK_CAPTURE(BM_Decode, Png, TDecodedImage::kPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Jpeg, TDecodedImage::kJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

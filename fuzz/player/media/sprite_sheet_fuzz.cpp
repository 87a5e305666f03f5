// SPDX-License-Identifier: MIT
// A picture from the store with its ".an" sprite-sheet description: the first two bytes give the picture's
// width and height (1 to 64), the rest is the description. The image cache reads the counts, cuts the
// picture into patterns and every pattern is read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/media/image_cache.h"
#include "player/media/media_host.h"
#include "shim/canvas/recording_canvas.h"
#include "shim/log/log.h"

namespace {

// A 32-bit Windows bitmap of the size, every pixel a different colour.
std::vector<uint8_t> Bitmap(int width, int height) {
    const uint32_t pixels = static_cast<uint32_t>(width * height) * 4;
    std::vector<uint8_t> b(54 + pixels);
    auto put = [&b](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 32, 2);
    for (uint32_t i = 0; i < pixels / 4; ++i) put(54 + 4 * i, 0x80000000u | i * 2654435761u >> 8, 4);
    return b;
}

class SheetStore : public zp::IMediaStore {
public:
    std::vector<uint8_t> picture, sheet;
    bool ReadEntry(const std::string& name, std::vector<uint8_t>& bytes) override {
        if (name == "SHEET.BMP") bytes = picture;
        else if (name == "SHEET.AN") bytes = sheet;
        else return false;
        return true;
    }
};

// Nothing beside the program and no user folder: everything comes from the store.
class StoreHost : public zp::TMediaHost {
public:
    SheetStore store;
    std::string MediaFolder() override { return "/proc/self/no-such-folder"; }
    zp::IMediaStore* Store() override { return &store; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        shim::SetLogHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 2) return 0;
    static shim::canvas::TRecordingCanvas canvas;
    StoreHost host;
    host.store.picture = Bitmap(data[0] % 64 + 1, data[1] % 64 + 1);
    host.store.sheet.assign(data + 2, data + size);
    zp::TImageCache cache(canvas, host);
    cache.SetLoadNow(true);
    zp::TZPIm* entry = cache.LoadImage("sheet.bmp", false);
    const auto image = cache.GetImTexture(entry);
    if (!image) return 0;
    std::vector<shim::canvas::TArgb> pixels;
    for (int i = 0; i < image->PatternCount(); ++i) {
        canvas.ReadPattern(*image, i, pixels);
        image->PatternAlpha(i, image->PatternWidth() - 1, image->PatternHeight() - 1);
    }
    return 0;
}

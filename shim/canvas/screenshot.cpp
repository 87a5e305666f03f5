// SPDX-License-Identifier: MIT
#include "shim/canvas/screenshot.h"

#include <png.h>

#include <string>

#include "shim/canvas/canvas.h"
#include "shim/log/log.h"
#include "shim/win/atomic_file.h"

namespace shim::canvas {

// Encodes packed pixels to a PNG in memory with libpng's simplified API and hands the finished
// bytes to SaveFileAtomically, so an encoding failure never reaches the file. SaveScreenshot feeds
// it the back buffer.
bool SavePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
    // Widening before the multiplication keeps large sizes from overflowing int: 50000 x 50000 is
    // 2.5 billion.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        Log("Screenshot: %d x %d pixels do not make a picture", width, height);
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // Packed ARGB words lie in memory as B, G, R, A.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    std::string bytes;
    // Encoding takes two passes: this one only yields the byte count, the next fills the buffer,
    // and the second resize trims it to what was written. A row stride of 0 means rows are tightly
    // packed.
    bool encoded = png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr) != 0;
    if (encoded) {
        bytes.resize(size);
        encoded = png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) != 0;
        bytes.resize(size);
    }
    if (!encoded) {
        Log("Screenshot: %s cannot be written: %s", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    const TSaveError error = SaveFileAtomically(path, bytes);
    if (error.Failed()) {
        Log("Screenshot: %s cannot be written: %s", path.c_str(), error.Text().c_str());
        return false;
    }
    return true;
}

bool SaveScreenshot(ICanvas& canvas, const std::string& path) {
    std::vector<uint32_t> pixels;
    if (!canvas.ReadPixels(nullptr, pixels)) {
        Log("Screenshot: the back buffer cannot be read");
        return false;
    }
    // The null texture above selects the back buffer, so its size is used here, not that of the
    // current render target.
    return SavePng(path, pixels, canvas.BackBufferWidth(), canvas.BackBufferHeight());
}

}  // namespace shim::canvas

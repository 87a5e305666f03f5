// SPDX-License-Identifier: MIT
#include "shim/canvas/screenshot.h"

#include <png.h>

#include <cstdio>

#include "shim/canvas/canvas.h"
#include "shim/log/log.h"

namespace shim::canvas {

bool SavePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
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
    const std::string temporary = path + ".tmp";
    const bool written =
        png_image_write_to_file(&image, temporary.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        Log("Screenshot: %s cannot be written%s%s", path.c_str(), written ? "" : ": ",
            written ? "" : image.message);
        std::remove(temporary.c_str());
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
    return SavePng(path, pixels, canvas.BackBufferWidth(), canvas.BackBufferHeight());
}

}  // namespace shim::canvas

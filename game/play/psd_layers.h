// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/string.h"

class vpITexture;

// The layers of a layered Photoshop file, read through ImageMagick (kept out of this header, and loaded
// when the first file is read). Only the PSD
// reader is ever asked to decode the bytes, whatever they hold. Main thread only.
class CPsdLayers {
public:
    // One image of the file as ImageMagick lists it: the composite first (no label), then the layers.
    struct SLayer {
        QN50::TString label;
        // The layer's place on the canvas: left and top may be negative.
        int32_t left = 0;
        int32_t top = 0;
        int32_t pageWidth = 0;
        int32_t pageHeight = 0;
        // The pixel size of the layer's image.
        int32_t columns = 0;
        int32_t rows = 0;
    };

    // No layer is taller or wider than this: the textures they become could not be made.
    static constexpr int32_t kMaxSide = 8192;
    // No scene file is read that is larger than this (the image library's own memory limit).
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    CPsdLayers();
    ~CPsdLayers();
    CPsdLayers(const CPsdLayers&) = delete;
    CPsdLayers& operator=(const CPsdLayers&) = delete;

    // Reads every image of a PSD held in memory, replacing what was read before. False, with a log line
    // naming the source, when the bytes are no readable PSD or a layer is larger than kMaxSide; nothing is
    // kept then.
    bool Read(const void* bytes, size_t length, const QN50::TString& source);
    // Reads a file of the virtual file system the same way; a file over kMaxFileBytes is refused unread.
    bool ReadFile(const QN50::TString& path);

    size_t GetCount() const { return m_layers.size(); }
    const SLayer& GetLayer(size_t index) const { return m_layers[index]; }

    // Writes the image's pixels into a texture of its size, through the texture's pixel writer. False when
    // the texture is of another size or cannot be locked.
    bool FillTexture(size_t index, vpITexture& texture) const;
    // The image's pixels as 8-bit red, green, blue, alpha, rows top to bottom; empty on failure.
    std::vector<uint8_t> GetRgba(size_t index) const;

private:
    bool WriteRgba(size_t index, std::vector<uint8_t>* rgba) const;

    struct TImages;
    std::unique_ptr<TImages> m_images;
    std::vector<SLayer> m_layers;
};

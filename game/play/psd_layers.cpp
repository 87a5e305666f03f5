// SPDX-License-Identifier: MIT
#include "game/play/psd_layers.h"

#include <Magick++.h>

#include <cstring>
#include <list>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "game/vp/sprite.h"

using namespace QN50;

struct CPsdLayers::TImages {
    std::list<Magick::Image> list;
    std::vector<Magick::Image*> byIndex;
};

namespace {

void InitializeImageLibrary() {
    static bool initialized = false;
    if (initialized) return;
    Magick::InitializeMagick(nullptr);
    initialized = true;
}

// Every PSD starts so; anything else is refused before the image library sees it.
constexpr char kSignature[] = "8BPS";

}  // namespace

CPsdLayers::CPsdLayers() = default;
CPsdLayers::~CPsdLayers() = default;

bool CPsdLayers::Read(const void* bytes, size_t length, const TString& source) {
    m_images.reset();
    m_layers.clear();
    if (!bytes || length < 4 || std::memcmp(bytes, kSignature, 4) != 0) {
        Log(FormatString("Scene '%s' is no PSD file", source));
        return false;
    }
    InitializeImageLibrary();
    auto images = std::make_unique<TImages>();
    std::vector<SLayer> layers;
    try {
        Magick::ReadOptions options;
        options.quiet(true);
        // The PSD reader only, never a reader picked from the bytes.
        std::strncpy(options.imageInfo()->magick, "PSD", MaxTextExtent - 1);
        Magick::Blob blob(bytes, length);
        Magick::readImages(&images->list, blob, options);
        for (Magick::Image& image : images->list) {
            const MagickCore::Image* core = image.constImage();
            SLayer layer;
            layer.label = TString(image.label().c_str());
            // The page record keeps the offsets' signs (a layer may start left of or above the canvas).
            layer.left = static_cast<int32_t>(core->page.x);
            layer.top = static_cast<int32_t>(core->page.y);
            layer.pageWidth = static_cast<int32_t>(core->page.width);
            layer.pageHeight = static_cast<int32_t>(core->page.height);
            if (core->columns > static_cast<size_t>(kMaxSide) || core->rows > static_cast<size_t>(kMaxSide)) {
                Log(FormatString("Scene '%s': layer '%s' is larger than %d pixels", source, layer.label,
                                 kMaxSide));
                return false;
            }
            layer.columns = static_cast<int32_t>(core->columns);
            layer.rows = static_cast<int32_t>(core->rows);
            layers.push_back(layer);
            images->byIndex.push_back(&image);
        }
    } catch (const Magick::Exception& error) {
        Log(FormatString("Scene '%s' cannot be read: %s", source, error.what()));
        return false;
    }
    if (layers.empty()) {
        Log(FormatString("Scene '%s' holds no image", source));
        return false;
    }
    m_images = std::move(images);
    m_layers = std::move(layers);
    return true;
}

bool CPsdLayers::ReadFile(const TString& path) {
    TFile file;
    if (!file.Open(path, kFileRead)) {
        m_images.reset();
        m_layers.clear();
        Log(FormatString("Scene '%s' cannot be opened", path));
        return false;
    }
    const int64_t length = file.Length();
    if (length > kMaxFileBytes) {
        m_images.reset();
        m_layers.clear();
        Log(FormatString("Scene '%s' is larger than %d MiB", path, static_cast<int>(kMaxFileBytes >> 20)));
        return false;
    }
    std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    const size_t got = bytes.empty() ? 0 : file.Read(bytes.data(), bytes.size());
    return Read(bytes.data(), got, path);
}

// The layer's pixels as 8-bit RGBA in a blob of the image library (shared, not copied); false on failure.
bool CPsdLayers::WriteRgba(size_t index, Magick::Blob& blob) const {
    if (!m_images || index >= m_layers.size()) return false;
    const SLayer& layer = m_layers[index];
    try {
        Magick::Image image(*m_images->byIndex[index]);
        image.magick("RGBA");
        // 16-bit layers too come out as one byte per channel.
        image.depth(8);
        image.write(&blob);
    } catch (const Magick::Exception& error) {
        Log(FormatString("Layer '%s' cannot be converted: %s", layer.label, error.what()));
        return false;
    }
    return blob.length() == static_cast<size_t>(layer.columns) * layer.rows * 4;
}

std::vector<uint8_t> CPsdLayers::GetRgba(size_t index) const {
    Magick::Blob blob;
    if (!WriteRgba(index, blob)) return {};
    const auto* data = static_cast<const uint8_t*>(blob.data());
    return std::vector<uint8_t>(data, data + blob.length());
}

bool CPsdLayers::FillTexture(size_t index, vpITexture& texture) const {
    if (index >= m_layers.size()) return false;
    const SLayer& layer = m_layers[index];
    if (texture.GetWidth() != layer.columns || texture.GetHeight() != layer.rows) return false;
    Magick::Blob rgba;
    if (!WriteRgba(index, rgba)) return false;
    vpCColour32KV writer;
    vpCColour32KV* cursor = &writer;
    int pitch = 0;
    if (!texture.Lock(&cursor, &pitch)) return false;
    const auto* pixel = static_cast<const uint8_t*>(rgba.data());
    uint32_t* rowStart = writer.GetCursor();
    for (int32_t y = 0; y < layer.rows; ++y) {
        writer.SetCursor(rowStart + static_cast<size_t>(y) * pitch);
        for (int32_t x = 0; x < layer.columns; ++x, pixel += 4) {
            writer = vpCColour32KV(pixel[0], pixel[1], pixel[2], pixel[3]);
            ++writer;
        }
    }
    texture.Unlock();
    return true;
}

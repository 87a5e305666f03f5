// SPDX-License-Identifier: MIT
#include "game/play/psd_layers.h"

#include <wand/MagickWand.h>

#include <cstring>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "game/vp/sprite.h"
#include "shim/win/library.h"

using namespace QN50;

namespace {

// ImageMagick comes with a great many libraries of its own. It is loaded when the first scene is read
// rather than with the program, whose start would otherwise wait for all of them; only the declarations
// of its C interface are used here.
struct TImageLibrary {
    // Each pointer takes its type from ImageMagick's own declaration, so calls through it are
    // checked like direct ones. The operand of decltype is not evaluated, so naming the function
    // here does not make the program link against it.
    decltype(&MagickWandGenesis) genesis = nullptr;
    decltype(&NewMagickWand) newWand = nullptr;
    decltype(&DestroyMagickWand) destroyWand = nullptr;
    decltype(&MagickSetFormat) setFormat = nullptr;
    decltype(&MagickReadImageBlob) readBlob = nullptr;
    decltype(&MagickGetException) exception = nullptr;
    decltype(&MagickRelinquishMemory) relinquish = nullptr;
    decltype(&MagickGetNumberImages) imageCount = nullptr;
    decltype(&MagickSetIteratorIndex) select = nullptr;
    decltype(&MagickGetImageProperty) property = nullptr;
    decltype(&MagickGetImagePage) page = nullptr;
    decltype(&MagickGetImageWidth) width = nullptr;
    decltype(&MagickGetImageHeight) height = nullptr;
    decltype(&MagickExportImagePixels) exportPixels = nullptr;
};

// Loaded and started once, on first use; null (said in the log once) when it cannot be loaded.
const TImageLibrary* ImageLibrary() {
    static const TImageLibrary* loaded = []() -> const TImageLibrary* {
        // Kept for the life of the process: wands may still go after static destructors have run.
        static shim::Library* library = new shim::Library;
        // Static because its address is returned and every CPsdLayers that has read a file keeps
        // that pointer in its TImages.
        static TImageLibrary functions;
        bool bound = library->OpenInstalled(QN_MAGICKWAND_LIBRARY);
        // The chain stops at the first step that fails, so no further Bind runs between that
        // failure and the Error() text logged below.
        bound = bound && library->Bind("MagickWandGenesis", &functions.genesis) &&
                library->Bind("NewMagickWand", &functions.newWand) &&
                library->Bind("DestroyMagickWand", &functions.destroyWand) &&
                library->Bind("MagickSetFormat", &functions.setFormat) &&
                library->Bind("MagickReadImageBlob", &functions.readBlob) &&
                library->Bind("MagickGetException", &functions.exception) &&
                library->Bind("MagickRelinquishMemory", &functions.relinquish) &&
                library->Bind("MagickGetNumberImages", &functions.imageCount) &&
                library->Bind("MagickSetIteratorIndex", &functions.select) &&
                library->Bind("MagickGetImageProperty", &functions.property) &&
                library->Bind("MagickGetImagePage", &functions.page) &&
                library->Bind("MagickGetImageWidth", &functions.width) &&
                library->Bind("MagickGetImageHeight", &functions.height) &&
                library->Bind("MagickExportImagePixels", &functions.exportPixels);
        if (!bound) {
            Log(QN50::FormatString("The image library that reads scenes cannot be loaded: %s",
                                   library->Error().c_str()));
            // The null is kept in the static like a good result: loading is not tried again, and
            // every later Read fails at its own check.
            return nullptr;
        }
        // MagickWandGenesis has to run before any other wand call. Inside the static's initializer
        // it runs once, and only when every function was bound.
        functions.genesis();
        return &functions;
    }();
    return loaded;
}

// The library's description of the wand's last failure.
TString DescribeFailure(const TImageLibrary& magick, MagickWand* wand) {
    ExceptionType severity = UndefinedException;
    char* description = magick.exception(wand, &severity);
    TString text(description ? description : "");
    // The string from MagickGetException belongs to the caller and must go back through the
    // library's own release function, after the text has been made from it.
    if (description) magick.relinquish(description);
    return text;
}

// Every PSD starts so; anything else is refused before the image library sees it.
constexpr char kSignature[] = "8BPS";

}  // namespace

// Owns the wand that holds the decoded images, so pixels can be exported long after Read has
// returned. The function table is only borrowed. The destructor accepts a null wand, which is what
// a failed newWand leaves behind.
struct CPsdLayers::TImages {
    const TImageLibrary* magick = nullptr;
    MagickWand* wand = nullptr;
    ~TImages() {
        if (wand) magick->destroyWand(wand);
    }
};

CPsdLayers::CPsdLayers() = default;
// Defined here, where TImages is a complete type, because the unique_ptr member needs that to
// delete it.
CPsdLayers::~CPsdLayers() = default;

bool CPsdLayers::Read(const void* bytes, size_t length, const TString& source) {
    // Both members are emptied before any check, so each failing return below leaves the object
    // with no layers instead of those of the previous file.
    m_images.reset();
    m_layers.clear();
    if (!bytes || length < 4 || std::memcmp(bytes, kSignature, 4) != 0) {
        Log(QN50::FormatString("Scene '%s' is no PSD file", source));
        return false;
    }
    const TImageLibrary* magick = ImageLibrary();
    if (!magick) {
        Log(QN50::FormatString("Scene '%s' cannot be read: no image library", source));
        return false;
    }
    // Held locally until everything has succeeded: an early return destroys the wand, and the
    // members stay empty.
    auto images = std::make_unique<TImages>();
    images->magick = magick;
    images->wand = magick->newWand();
    // The PSD reader only, never a reader picked from the bytes; warnings do not fail the read.
    if (!images->wand || magick->setFormat(images->wand, "PSD") == MagickFalse ||
        magick->readBlob(images->wand, bytes, length) == MagickFalse) {
        Log(QN50::FormatString(
            "Scene '%s' cannot be read: %s", source,
            images->wand ? DescribeFailure(*magick, images->wand) : TString("out of memory")));
        return false;
    }
    std::vector<SLayer> layers;
    const size_t count = magick->imageCount(images->wand);
    // Each pass either appends one layer or abandons the file, so layer i in the list is image i
    // in the wand. WriteRgba relies on this when it selects by the same index.
    for (size_t i = 0; i < count; ++i) {
        magick->select(images->wand, static_cast<ssize_t>(i));
        SLayer layer;
        char* label = magick->property(images->wand, "label");
        layer.label = TString(label ? label : "");
        if (label) magick->relinquish(label);
        // The page record keeps the offsets' signs (a layer may start left of or above the canvas).
        size_t pageWidth = 0, pageHeight = 0;
        ssize_t left = 0, top = 0;
        magick->page(images->wand, &pageWidth, &pageHeight, &left, &top);
        layer.left = static_cast<int32_t>(left);
        layer.top = static_cast<int32_t>(top);
        layer.pageWidth = static_cast<int32_t>(pageWidth);
        layer.pageHeight = static_cast<int32_t>(pageHeight);
        const size_t columns = magick->width(images->wand), rows = magick->height(images->wand);
        // Compared as size_t before the narrowing below, so the stored sizes are exact. A side of
        // 8192 passes; 8193 refuses the whole file, not just that layer.
        if (columns > static_cast<size_t>(kMaxSide) || rows > static_cast<size_t>(kMaxSide)) {
            Log(QN50::FormatString("Scene '%s': layer '%s' is larger than %d pixels", source, layer.label,
                                   kMaxSide));
            return false;
        }
        layer.columns = static_cast<int32_t>(columns);
        layer.rows = static_cast<int32_t>(rows);
        layers.push_back(layer);
    }
    if (layers.empty()) {
        Log(QN50::FormatString("Scene '%s' holds no image", source));
        return false;
    }
    m_images = std::move(images);
    m_layers = std::move(layers);
    return true;
}

// Loads the whole file into memory and leaves the decoding to Read. The two early returns clear
// the members themselves because Read, which otherwise does so, is not reached.
bool CPsdLayers::ReadFile(const TString& path) {
    TFile file;
    if (!file.Open(path, kFileRead)) {
        m_images.reset();
        m_layers.clear();
        Log(QN50::FormatString("Scene '%s' cannot be opened", path));
        return false;
    }
    const int64_t length = file.Length();
    // The limit itself is allowed: 268,435,456 bytes pass, one more is refused. Shifting right by
    // 20 turns that limit into the 256 shown in the log.
    if (length > kMaxFileBytes) {
        m_images.reset();
        m_layers.clear();
        Log(QN50::FormatString("Scene '%s' is larger than %d MiB", path,
                               static_cast<int>(kMaxFileBytes >> 20)));
        return false;
    }
    // A length of zero or less gives an empty buffer; Read then gets length 0 and refuses it at
    // its signature check.
    std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    const size_t got = bytes.empty() ? 0 : file.Read(bytes.data(), bytes.size());
    return Read(bytes.data(), got, path);
}

// The layer's pixels as 8-bit RGBA (16-bit layers too come out as one byte per channel); false on failure.
bool CPsdLayers::WriteRgba(size_t index, std::vector<uint8_t>* rgba) const {
    if (!m_images || index >= m_layers.size()) return false;
    const SLayer& layer = m_layers[index];
    const TImageLibrary& magick = *m_images->magick;
    // Four bytes per pixel with no padding between rows: 100 columns by 50 rows take 20,000 bytes.
    rgba->resize(static_cast<size_t>(layer.columns) * layer.rows * 4);
    // Selecting moves the wand's current image even though this method is const, so every export
    // must select first and cannot count on an earlier position.
    if (magick.select(m_images->wand, static_cast<ssize_t>(index)) == MagickFalse ||
        magick.exportPixels(m_images->wand, 0, 0, static_cast<size_t>(layer.columns),
                            static_cast<size_t>(layer.rows), "RGBA", CharPixel,
                            rgba->data()) == MagickFalse) {
        Log(QN50::FormatString("Layer '%s' cannot be converted: %s", layer.label,
                               DescribeFailure(magick, m_images->wand)));
        // Leaves no half-written pixels for the caller to mistake for an image.
        rgba->clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> CPsdLayers::GetRgba(size_t index) const {
    std::vector<uint8_t> rgba;
    if (!WriteRgba(index, &rgba)) return {};
    return rgba;
}

bool CPsdLayers::FillTexture(size_t index, vpITexture& texture) const {
    if (index >= m_layers.size()) return false;
    const SLayer& layer = m_layers[index];
    // The copy below takes its bounds from the layer alone, so the texture has to match it
    // exactly; nothing is scaled or cropped.
    if (texture.GetWidth() != layer.columns || texture.GetHeight() != layer.rows) return false;
    std::vector<uint8_t> rgba;
    // Converted before the texture is locked, so a failed export has no lock to release.
    if (!WriteRgba(index, &rgba)) return false;
    vpCColour32KV writer;
    vpCColour32KV* cursor = &writer;
    int pitch = 0;
    // Lock is given the writer through the cursor pointer, and the code below goes on with the
    // writer itself.
    if (!texture.Lock(&cursor, &pitch)) return false;
    const uint8_t* pixel = rgba.data();
    uint32_t* rowStart = writer.GetCursor();
    for (int32_t y = 0; y < layer.rows; ++y) {
        // The pitch is added to a uint32_t pointer, so it counts pixels, not bytes, and may exceed
        // the layer's width. With 100 columns and a pitch of 128, row 2 starts 256 pixels after
        // the first, and the last 28 of each row are left alone.
        writer.SetCursor(rowStart + static_cast<size_t>(y) * pitch);
        // The source pointer runs on across rows without a reset, because the exported pixels are
        // tightly packed; only the destination is placed anew for each row.
        for (int32_t x = 0; x < layer.columns; ++x, pixel += 4) {
            writer = vpCColour32KV(pixel[0], pixel[1], pixel[2], pixel[3]);
            ++writer;
        }
    }
    // No return lies between the successful Lock and this call, so the two stay paired. An exit
    // added to the loop would have to unlock as well.
    texture.Unlock();
    return true;
}

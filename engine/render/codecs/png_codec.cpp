// SPDX-License-Identifier: MIT
// PNG through libpng over the engine's files. libpng reports errors by a long jump back to the call that
// set its return point; the functions holding that point keep their state in a struct owned by their
// caller and create no C++ object, so a jump neither loses state nor skips a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

namespace {

// Reads PNG files into 4-byte blue, green, red, alpha pixels and writes such pixels to a file or a
// byte vector, through libpng with the engine's own I/O hooks. A load checks the signature itself,
// then lets a worker holding the setjmp point set up the conversions and read the rows. Both kinds
// of write share one path that differs only in the hook chosen. The state structs carry the
// pointers across a jump, so the callers can free everything on success and failure alike.
constexpr double kScreenGamma = 2.2;
constexpr size_t kSignatureBytes = 8;

struct TPngRead {
    TFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    // One pointer per row into pixels, needed only while libpng reads and freed by LoadPngImage.
    png_bytep* rows = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
    char reason[128] = "";  // libpng's message when it gave up on the file
};

struct TPngWrite {
    TFile* file = nullptr;
    std::vector<uint8_t>* memory = nullptr;  // written here instead of the file when set
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
};

// libpng's messages are not logged as they come: a bad file fails its load, and a read names the file and
// keeps the message for that line.
void SilentError(png_structp png, png_const_charp message) {
    // The error pointer is the reason buffer of a read; writes pass null when creating their
    // state, so their message is dropped.
    if (char* reason = static_cast<char*>(png_get_error_ptr(png))) {
        std::snprintf(reason, sizeof(TPngRead::reason), "%s", message ? message : "");
    }
    // libpng requires that its error handler never returns; this jumps to the setjmp in the
    // worker.
    png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp) {}

void ReadHook(png_structp png, png_bytep data, png_size_t length) {
    TFile* file = static_cast<TFile*>(png_get_io_ptr(png));
    // libpng asks for exact lengths, so a short read means a truncated file and ends the load.
    if (FileRead(file, data, length) != length) png_error(png, "Read Error");
}

void WriteHook(png_structp png, png_bytep data, png_size_t length) {
    TFile* file = static_cast<TFile*>(png_get_io_ptr(png));
    if (FileWrite(file, data, length) != length) png_error(png, "Write Error");
}

// Appends to the caller's vector. Running out of memory is turned into a libpng error, so no C++
// exception passes through the library's C frames.
void MemoryWriteHook(png_structp png, png_bytep data, png_size_t length) {
    auto* memory = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        memory->insert(memory->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // libpng's error jump must not leave from inside the handler.
    if (!grown) png_error(png, "Write Error");
}

void FlushHook(png_structp) {}

// Everything between the signature and the last row; false after a libpng error.
bool ReadPngFile(TPngRead& state) {
    // Every png_error below, and any inside libpng, returns here. The caller then frees what the
    // state holds.
    if (setjmp(png_jmpbuf(state.png))) return false;

    png_structp png = state.png;
    png_infop info = state.info;
    png_set_read_fn(png, state.file, ReadHook);
    // LoadPngImage has already consumed the eight signature bytes, so libpng must start at the
    // first chunk.
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Kept because the second png_get_IHDR overwrites colorType with the converted type.
    const int fileColorType = colorType;
    if (!IsImageSizeAccepted(width, height)) png_error(png, "image too large");

    // From here to png_read_update_info, each request brings one kind of file to 8-bit BGRA. A
    // 4-bit grey picture without transparency, for instance, is widened to 8 bits, copied into
    // three channels and given a fourth byte of 255.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds the fourth byte only to pixels that have no alpha channel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    double fileGamma = 0.0;
    // The correction depends on the product of the two values: a file gamma of 0.45455 times 2.2
    // is about 1, which leaves the samples practically unchanged.
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
    // Lets png_read_image make all the passes of an interlaced file; it must be requested before
    // the info is updated.
    png_set_interlace_handling(png);
    // Applies the requests to the info struct, so that the row size and colour type read below
    // describe the converted pixels.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    // The file's colour type tells, except for a palette, where a transparency chunk made alpha.
    state.hasAlpha =
        ((fileColorType == PNG_COLOR_TYPE_PALETTE ? colorType : fileColorType) & PNG_COLOR_MASK_ALPHA) != 0;

    size_t rowBytes = static_cast<size_t>(width) * 4;
    // The rows are laid out at four bytes a pixel, so any other converted size would not match the
    // buffer.
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
    state.width = width;
    state.height = height;
    state.pixels = static_cast<uint8_t*>(std::calloc(rowBytes * height, 1));
    if (!state.pixels) png_error(png, "Visual PNG: out of memory");
    state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!state.rows) png_error(png, "Visual PNG: out of memory");
    // At a width of 10 a row takes 40 bytes, so row 3 starts at byte 120.
    for (png_uint_32 row = 0; row < height; ++row) state.rows[row] = state.pixels + row * rowBytes;
    png_read_image(png, state.rows);
    return true;
}

bool WritePngFile(TPngWrite& state, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels) {
    if (setjmp(png_jmpbuf(state.png))) return false;

    png_structp png = state.png;
    if (state.memory) {
        png_set_write_fn(png, state.memory, MemoryWriteHook, FlushHook);
    } else {
        png_set_write_fn(png, state.file, WriteHook, FlushHook);
    }
    png_set_IHDR(png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, state.info);
    // The header says RGBA while the engine's pixels are blue first; this swaps them as the rows
    // are written, without changing the caller's pixels.
    png_set_bgr(png);
    state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (!state.rows) png_error(png, "Visualpng: Out of memory");
    for (int32_t row = 0; row < height; ++row) {
        // The signed offset steps by the caller's pitch, which may be wider than the pixels of a
        // row.
        state.rows[row] = const_cast<png_bytep>(pixels) + static_cast<ptrdiff_t>(row) * pitch;
    }
    png_write_image(png, state.rows);
    png_write_end(png, nullptr);
    return true;
}

// Makes libpng's write state, writes the picture and frees the state again.
bool WritePng(TPngWrite& state, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels) {
    // Either create call can return null; info then stays null and the worker is not entered, as
    // its setjmp needs a valid png.
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    const bool ok = state.info && WritePngFile(state, width, height, pitch, pixels);
    if (state.png) png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    // Freed here rather than in the worker, which a jump can leave early. Freeing null does
    // nothing.
    std::free(state.rows);
    return ok;
}

}  // namespace

bool LoadPngImage(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height, bool* hasAlpha) {
    // A picture passed in is released first, even if the load then fails, so *pixels must be null
    // or memory that std::free accepts.
    if (*pixels) {
        FreePngImage(*pixels);
        *pixels = nullptr;
    }
    TPngRead state;
    state.file = FileOpen(path, kFileRead);
    if (!state.file) return false;

    png_byte signature[kSignatureBytes];
    bool ok = FileRead(state.file, signature, kSignatureBytes) == kSignatureBytes &&
              png_sig_cmp(signature, 0, kSignatureBytes) == 0;
    if (ok) {
        // Handing over state.reason here is what lets SilentError store its message for the log
        // line below.
        state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.reason, SilentError, SilentWarning);
        if (state.png) state.info = png_create_info_struct(state.png);
        ok = state.info && ReadPngFile(state);
    } else {
        std::snprintf(state.reason, sizeof(state.reason), "not a PNG file");
    }
    if (state.png) png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    std::free(state.rows);
    FileClose(state.file);
    if (!ok) {
        // An empty reason is logged as out of memory, which covers a create call that returned
        // null without a message.
        Log(FormatString("Image %s cannot be read: %s", path, state.reason[0] ? state.reason : "out of memory"));
        FreePngImage(state.pixels);
        return false;
    }
    *pixels = state.pixels;
    *width = static_cast<int32_t>(state.width);
    *height = static_cast<int32_t>(state.height);
    *hasAlpha = state.hasAlpha;
    return true;
}

bool SavePngImage(const TString& path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    TPngWrite state;
    state.file = FileOpen(path, kFileWrite);
    if (!state.file) return false;
    const bool ok = WritePng(state, width, height, pitch, pixels);
    FileClose(state.file);
    return ok;
}

bool EncodePngImage(int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels,
                    std::vector<uint8_t>* png) {
    if (!pixels || !png || width <= 0 || height <= 0 || pitch < width * 4) return false;
    // Earlier contents are discarded, so after success the vector holds exactly one PNG. After a
    // failure it may hold the part already written.
    png->clear();
    TPngWrite state;
    state.memory = png;
    return WritePng(state, width, height, pitch, pixels);
}

void FreePngImage(uint8_t* pixels) {
    std::free(pixels);
}

}  // namespace QN50

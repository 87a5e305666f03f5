// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// Image files read and written through the engine's file functions, so a picture may come from the asset
// folder, a pack archive or a memory file alike (paths are virtual, engine/files/file_system.h).
//
// Pixel buffers: width x height pixels of 4 bytes in blue, green, red, alpha order, rows of width x 4
// bytes, top row first. A buffer is freed with the free function of the decoder that made it. The
// encoders take the same layout with a row pitch in bytes.
//
// Every call keeps its own library state, so calls may run on several threads at once (the loader decodes,
// the main thread saves). A failure leaves nothing allocated and the pixel pointer null.

// Images larger than this on a side, or of more pixels than kMaxImagePixels, are refused before anything is
// allocated for them: their sizes come from the file.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// True when a decoder may allocate a picture of that size.
bool IsImageSizeAccepted(int64_t width, int64_t height);

// PNG of any colour type and depth, interlaced or not: palettes, low depths and transparency chunks are
// expanded, grey becomes B = G = R, 16-bit samples keep their high byte, opaque pictures get alpha 255, and
// a file with a gamma chunk is corrected for a display gamma of 2.2. hasAlpha tells whether the file's
// colour type carries alpha (for a palette: whether a transparency chunk gave it alpha). A buffer already
// in *pixels is freed (FreePngImage) first. libpng's own messages are not logged.
bool LoadPngImage(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height, bool* hasAlpha);
// Writes an 8-bit RGBA PNG, not interlaced.
bool SavePngImage(const TString& path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels);
// The same file into memory: its bytes replace the contents of *png.
bool EncodePngImage(int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels,
                    std::vector<uint8_t>* png);
void FreePngImage(uint8_t* pixels);

// Baseline or progressive JPEG in colour or grey; alpha is always 255. A file cut short decodes up to its
// end (the rest of the picture is grey) with a warning in the log; the library's messages are logged.
bool LoadJpegImage(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height);
// quality 0..1 becomes the library's quality 0..100 (truncated; baseline tables). The fourth byte of each
// pixel is ignored.
bool SaveJpegImage(const TString& path, float quality, int32_t width, int32_t height, int32_t pitch,
                   const uint8_t* pixels);
void FreeJpegImage(uint8_t* pixels);

// JPEG 2000, as a JP2 file or a raw codestream (told apart by their first bytes). Grey images give
// B = G = R; an alpha component fills the fourth byte and sets hasAlpha, else alpha is 255. Samples of
// fewer than 8 bits are shifted up, wider ones scaled down to 8 bits; signed samples are offset to
// unsigned first; subsampled components are repeated over the pixels they cover; sYCC is turned into RGB.
bool LoadJp2Image(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height, bool* hasAlpha);
void FreeJp2Image(uint8_t* pixels);

// A decoded picture that frees its buffer with the free function of the decoder that made it.
class TDecodedImage {
public:
    enum EDecoder { kNone, kPng, kJpeg, kJp2 };

    TDecodedImage() = default;
    TDecodedImage(const TDecodedImage&) = delete;
    TDecodedImage& operator=(const TDecodedImage&) = delete;
    ~TDecodedImage() { Free(); }

    // Decodes with the given decoder (kNone fails), dropping what was held before. JPEG never has alpha.
    bool Load(EDecoder decoder, const TString& path);

    EDecoder GetDecoder() const { return m_decoder; }
    // Width x height pixels of 4 bytes; null when nothing is decoded.
    uint8_t* GetPixels() const { return m_pixels; }
    uint32_t* GetWords() const { return reinterpret_cast<uint32_t*>(m_pixels); }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool HasAlpha() const { return m_hasAlpha; }

private:
    void Free();

    EDecoder m_decoder = kNone;
    uint8_t* m_pixels = nullptr;
    int32_t m_width = 0, m_height = 0;
    bool m_hasAlpha = false;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

// Bounds the picture sizes a decoder may allocate and ties each decoded buffer to the free
// function of the decoder that made it. Both sides are checked before the product, so the 64-bit
// multiplication cannot overflow.
bool IsImageSizeAccepted(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool TDecodedImage::Load(EDecoder decoder, const TString& path) {
    // The old buffer must go while m_decoder still names its maker; after the next line Free would
    // pick the new decoder's function.
    Free();
    m_decoder = decoder;
    m_hasAlpha = false;
    switch (decoder) {
        case kPng:
            return LoadPngImage(path, &m_pixels, &m_width, &m_height, &m_hasAlpha);
        case kJpeg:
            return LoadJpegImage(path, &m_pixels, &m_width, &m_height);
        case kJp2:
            return LoadJp2Image(path, &m_pixels, &m_width, &m_height, &m_hasAlpha);
        case kNone:
            break;
    }
    return false;
}

void TDecodedImage::Free() {
    switch (m_decoder) {
        case kPng:
            FreePngImage(m_pixels);
            break;
        case kJpeg:
            FreeJpegImage(m_pixels);
            break;
        case kJp2:
            FreeJp2Image(m_pixels);
            break;
        case kNone:
            break;
    }
    m_pixels = nullptr;
    m_width = m_height = 0;
}

}  // namespace QN50

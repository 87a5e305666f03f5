// SPDX-License-Identifier: MIT
// The device-independent half of the texture data: reading an image file with its options and mask.
#include "engine/render/texture_data.h"

#include <algorithm>
#include <cstddef>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/dx_texture_data.h"

namespace QN50 {

namespace {

// Larger images are kept in system memory (never drawn) or refused.
constexpr int32_t kMaxDrawableSide = 2048;

// The decoder for a file name: ".png", then ".jpg", then (when allowed; masks are PNG or JPEG) ".jp2"
// anywhere in it.
TDecodedImage::EDecoder DecoderFor(const TString& path, bool jp2) {
    if (path.Find(".png") >= 0) return TDecodedImage::kPng;
    if (path.Find(".jpg") >= 0) return TDecodedImage::kJpeg;
    if (jp2 && path.Find(".jp2") >= 0) return TDecodedImage::kJp2;
    return TDecodedImage::kNone;
}

// The mask's red channel becomes the image's alpha over the rows and columns both have.
void MergeMask(TDecodedImage& image, const TDecodedImage& mask) {
    const int32_t width = std::min(image.GetWidth(), mask.GetWidth());
    const int32_t height = std::min(image.GetHeight(), mask.GetHeight());
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = image.GetWords() + static_cast<ptrdiff_t>(y) * image.GetWidth();
        const uint32_t* in = mask.GetWords() + static_cast<ptrdiff_t>(y) * mask.GetWidth();
        for (int32_t x = 0; x < width; ++x) out[x] = (out[x] & 0x00FFFFFFu) | (in[x] & 0x00FF0000u) << 8;
    }
}

}  // namespace

TTextureData::~TTextureData() = default;

void TTextureData::SetTexCoordRect(float left, float top, float width, float height) {
    m_texCoords[0] = left;
    m_texCoords[1] = top;
    m_texCoords[2] = width;
    m_texCoords[3] = height;
}

TString ResolveImagePath(const TString& name) {
    const int32_t question = name.FindChar('?');
    const TString base = question >= 0 ? name.Substr(0, question) : name;
    if (FileExists(base)) return name;
    const TString options = question >= 0 ? name.Substr(question) : TString();
    for (const char* extension : {".jpg", ".png", ".jp2"}) {
        TString candidate = base + extension;
        if (FileExists(candidate)) return candidate + options;
    }
    return TString();
}

bool TTextureData::LoadFromFile(const TString& name, const TString& maskName) {
    bool wantMask = maskName.NotEmpty();
    TString mask = maskName;
    TString base = name;
    bool noAlpha = false;
    const int32_t question = name.FindChar('?');
    if (question >= 0) {
        const TString options = name.Substr(question);
        if (options.Find("slow") >= 0 || options.Find("simple") >= 0) SetFlag(kSystemMemory, true);
        if (options.Find("noalpha") >= 0) {
            SetFlag(kAlpha | kAlphaFromFile, false);
            noAlpha = true;
        } else if (options.Find("alpha") >= 0) {
            SetFlag(kAlpha, true);
            SetFlag(kAlphaFromFile, false);
        }
        if (options.Find("mipmap") >= 0) SetFlag(kMipmaps, true);
        const int32_t maskAt = options.Find("mask=");
        if (maskAt >= 0) {
            SetFlag(kAlpha, true);
            SetFlag(kAlphaFromFile, false);
            wantMask = true;
            mask = options.Substr(maskAt + 5);
            const int32_t end = mask.FindFirstOf(",?");
            if (end >= 0) mask = mask.Substr(0, end);
        }
        base = name.Substr(0, question);
    }

    const TString imagePath = ResolveImagePath(base);
    if (imagePath.IsEmpty()) return false;
    TString maskPath;
    if (wantMask) {
        maskPath = ResolveImagePath(mask);
        if (maskPath.IsEmpty()) return false;
    }

    const TDecodedImage::EDecoder decoder = DecoderFor(imagePath, true);
    if (decoder == TDecodedImage::kNone) return false;
    TDecodedImage image;
    const bool decoded = image.Load(decoder, imagePath);
    if (decoder != TDecodedImage::kJpeg && HasFlag(kAlphaFromFile)) SetFlag(kAlpha, image.HasAlpha());
    if (decoder == TDecodedImage::kJpeg && !wantMask) {
        // A picture "name.jpg" takes its alpha from "name.mask.png" when there is one.
        const TString companion = imagePath.Substr(0, imagePath.Find(".jpg")) + ".mask.png";
        if (FileExists(companion)) {
            wantMask = true;
            maskPath = companion;
            if (!noAlpha) SetFlag(kAlpha, true);
        }
    }
    if (!decoded) return false;

    if (wantMask) {
        // A mask that is neither PNG nor JPEG counts as 0 x 0.
        const TDecodedImage::EDecoder maskDecoder = DecoderFor(maskPath, false);
        TDecodedImage maskPicture;
        if (maskDecoder != TDecodedImage::kNone && !maskPicture.Load(maskDecoder, maskPath)) return false;
        if (maskPicture.GetWidth() != image.GetWidth() || maskPicture.GetHeight() != image.GetHeight()) {
            Log(FormatString(
                "ERROR: Attempting to merge two textures that don't have identical dimensions! [%s][%s]",
                name, maskPath));
        }
        MergeMask(image, maskPicture);
    }

    const int32_t width = image.GetWidth(), height = image.GetHeight();
    if ((width > kMaxDrawableSide || height > kMaxDrawableSide) && !HasFlag(kSystemMemory)) {
        if (!GetConfigBool("autoslow")) return false;
        SetFlag(kSystemMemory, true);
    }

    // Loading on the loader thread passes copies of the texture's own names: they are written only when
    // they change, so that the main thread may read them meanwhile.
    if (m_name != name) m_name = name;
    if (m_maskName != maskPath) m_maskName = maskPath;
    // A texture that cannot be sized now has no device texture; it is read again after the next reset.
    if (SetSize(width, height, false)) Upload(width, height, image.GetWords());
    return true;
}

std::unique_ptr<TTextureData> CreateTextureData() {
    return std::make_unique<TDxTextureData>();
}

}  // namespace QN50

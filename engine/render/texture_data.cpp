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

// A decoded picture and the decoder that owns its buffer.
struct TPicture {
    enum EDecoder { kNone, kPng, kJpeg, kJp2 };
    EDecoder decoder = kNone;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool hasAlpha = false;

    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    ~TPicture() {
        switch (decoder) {
            case kPng:
                FreePngImage(pixels);
                break;
            case kJpeg:
                FreeJpegImage(pixels);
                break;
            case kJp2:
                FreeJp2Image(pixels);
                break;
            case kNone:
                break;
        }
    }

    uint32_t* Words() const { return reinterpret_cast<uint32_t*>(pixels); }

    // Decodes by the name's extension (".png", then ".jpg", then ".jp2" anywhere in it); with jp2 false a
    // JPEG 2000 file is not a candidate (masks).
    bool Decode(const TString& path, bool jp2) {
        if (path.Find(".png") >= 0) {
            decoder = kPng;
            return LoadPngImage(path, &pixels, &width, &height, &hasAlpha);
        }
        if (path.Find(".jpg") >= 0) {
            decoder = kJpeg;
            return LoadJpegImage(path, &pixels, &width, &height);
        }
        if (jp2 && path.Find(".jp2") >= 0) {
            decoder = kJp2;
            return LoadJp2Image(path, &pixels, &width, &height, &hasAlpha);
        }
        decoder = kNone;
        return false;
    }
};

// The mask's red channel becomes the image's alpha over the rows and columns both have.
void MergeMask(TPicture& image, const TPicture& mask) {
    const int32_t width = std::min(image.width, mask.width);
    const int32_t height = std::min(image.height, mask.height);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = image.Words() + static_cast<ptrdiff_t>(y) * image.width;
        const uint32_t* in = mask.Words() + static_cast<ptrdiff_t>(y) * mask.width;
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

    TPicture image;
    const bool decoded = image.Decode(imagePath, true);
    if (image.decoder == TPicture::kNone) return false;
    if (image.decoder != TPicture::kJpeg && HasFlag(kAlphaFromFile)) SetFlag(kAlpha, image.hasAlpha);
    if (image.decoder == TPicture::kJpeg && !wantMask) {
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
        TPicture maskPicture;
        if (!maskPicture.Decode(maskPath, false) && maskPicture.decoder != TPicture::kNone) return false;
        if (maskPicture.width != image.width || maskPicture.height != image.height) {
            Log(FormatString(
                "ERROR: Attempting to merge two textures that don't have identical dimensions! [%s][%s]",
                name, maskPath));
        }
        MergeMask(image, maskPicture);
    }

    if ((image.width > kMaxDrawableSide || image.height > kMaxDrawableSide) && !HasFlag(kSystemMemory)) {
        if (!GetConfigBool("autoslow")) return false;
        SetFlag(kSystemMemory, true);
    }

    m_name = name;
    m_maskName = maskPath;
    // A texture that cannot be sized now has no device texture; it is read again after the next reset.
    if (SetSize(image.width, image.height, false)) Upload(image.width, image.height, image.Words());
    return true;
}

std::unique_ptr<TTextureData> CreateTextureData() {
    return std::make_unique<TDxTextureData>();
}

}  // namespace QN50

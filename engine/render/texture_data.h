// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "shim/gfx/resources.h"

namespace QN50 {

class TTexture;

// The device side of a surface texture: image and device sizes, the flag byte, the texture-coordinate
// rectangle of the image inside the device texture, the lock state, and the operations that create, fill,
// read, copy, clear and restore the device texture. Pixels handed in or out are 32-bit blue, green, red,
// alpha; the device texture may have another format and is converted here.
//
// Threads: every operation that touches the device takes the renderer lock (also on the loader thread);
// while a display-mode change has paused the loader, device work asked for on the loader thread itself
// does nothing.
class TTextureData {
public:
    enum EFlags : uint8_t {
        kPartial = 0x01,  // the image fills only part of the device texture
        kRenderTarget = 0x02,
        kAlpha = 0x04,
        kAlphaFromFile = 0x08,  // the file decides kAlpha when it is read
        kMipmaps = 0x10,
        kSystemMemory = 0x20,  // never drawn; a source for copies
        kDynamic = 0x40,
    };

    virtual ~TTextureData();

    // Releases the device texture and the render-target read surface; sizes, flags and names stay.
    virtual void ReleaseDeviceTexture() = 0;
    // After a device reset: an unnamed texture without a device texture gets a new, empty one.
    virtual void Restore() = 0;
    // Writes width x height pixels (rows of width) into level 0; false without a device texture.
    virtual bool Upload(int32_t width, int32_t height, const uint32_t* pixels) = 0;
    // Records the image size and, with a device ready, makes the device texture (cleared when asked,
    // unless it is a render target). True also when no device was ready.
    virtual bool SetSize(int32_t width, int32_t height, bool clear) = 0;
    // Copies the rectangle (default: the whole image) to (x, y) of the destination texture.
    virtual void CopyRect(int32_t x, int32_t y, const TRect* rect,
                          const std::shared_ptr<TTexture>& destination) = 0;
    // Zeros the image area; false without a device texture and for render targets.
    virtual bool Clear() = 0;
    // mode 0 read and write, 1 read only, 2 write (discarding a dynamic texture's contents); the pitch is
    // in pixels. Any other mode fails.
    virtual bool Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) = 0;
    virtual void Unlock() = 0;
    // Asks the device to have the texture resident.
    virtual void PreLoad() {}
    // The device texture, null when there is none.
    virtual std::shared_ptr<shim::gfx::IGfxTexture> GetDeviceTexture() const = 0;

    // Reads an image file with the options of the texture name (after "?": "slow", "simple", "noalpha",
    // "alpha", "mipmap", "mask=NAME"), merges a mask into its alpha (the "mask=" option, the mask name
    // given, or a ".mask.png" beside a JPEG), sizes the device texture and uploads the pixels. False when
    // the image or the mask cannot be read, or the image is larger than 2048 on a side without a
    // system-memory option (or the setting "autoslow").
    bool LoadFromFile(const TString& name, const TString& maskName);

    const TString& GetName() const { return m_name; }
    void SetName(const TString& name) { m_name = name; }
    const TString& GetMaskName() const { return m_maskName; }
    void SetMaskName(const TString& name) { m_maskName = name; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetDeviceWidth() const { return m_deviceWidth; }
    int32_t GetDeviceHeight() const { return m_deviceHeight; }
    // Left, top, width, height of the image inside the device texture, in texture coordinates.
    const float* GetTexCoordRect() const { return m_texCoords; }
    void SetTexCoordRect(float left, float top, float width, float height);
    uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

protected:
    TString m_name;
    TString m_maskName;
    int32_t m_width = 0, m_height = 0;
    int32_t m_deviceWidth = 0, m_deviceHeight = 0;
    float m_texCoords[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint8_t m_flags = 0;
    bool m_locked = false;
};

// The name unchanged when its part before "?" is a file, else that part with ".jpg", ".png" or ".jp2"
// (the first that exists) and the options appended; empty when none exists.
TString ResolveImagePath(const TString& name);

// The texture data of a new surface texture (the device implementation).
std::unique_ptr<TTextureData> CreateTextureData();

}  // namespace QN50

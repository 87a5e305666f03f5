// SPDX-License-Identifier: MIT
#include "engine/render/dx_texture_data.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "engine/assets/asset.h"
#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/render/pixel_convert.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"

namespace QN50 {

using namespace shim::gfx;

namespace {

// Names this file in the "DX Error" lines.
constexpr const char* kSourceName = "dxtexturedata";

// Tried in order, so the earlier entry wins. D3DFMT_A8R8G8B8 comes first because LockLevel and
// LockRenderTarget can hand out its pixels directly; every other format costs a 32-bit copy and a
// conversion.
constexpr TGfxFormat kAlphaCandidates[] = {D3DFMT_A8R8G8B8,   D3DFMT_A8B8G8R8, D3DFMT_A1R5G5B5,
                                           D3DFMT_A4R4G4B4,   D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10,
                                           D3DFMT_A2R10G10B10};
// D3DFMT_A8R8G8B8 is not in this list, so locking an opaque texture that is not a render target
// goes through m_copy.
constexpr TGfxFormat kOpaqueCandidates[] = {D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_R8G8B8,
                                            D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4};

// Written by the device callbacks on the main thread, read by the loader thread.
std::atomic<uint32_t> g_alphaFormat{D3DFMT_UNKNOWN};
std::atomic<uint32_t> g_opaqueFormat{D3DFMT_UNKNOWN};
// Each of the three formats is read on its own and publishes no other data, which is why relaxed
// loads and stores are enough.
std::atomic<uint32_t> g_targetFormat{D3DFMT_UNKNOWN};

// The renderer lock for a scope, when there is a renderer.
class TRendererHold {
public:
    // The pointer is kept so that the destructor unlocks the very mutex locked here. Holds nest on
    // one thread (CopyRect and Clear call Lock, Unlock calls Upload), so the renderer lock must be
    // one its owner can take again.
    TRendererHold() : m_lock(GetRendererLock()) {
        if (m_lock) m_lock->Lock();
    }
    ~TRendererHold() {
        if (m_lock) m_lock->Unlock();
    }
    TRendererHold(const TRendererHold&) = delete;
    TRendererHold& operator=(const TRendererHold&) = delete;

private:
    TMutex* m_lock;
};

// While a display-mode change has paused the loader, device work asked for on the loader thread is left
// undone (the loader puts its job back).
bool PausedLoaderAsks() {
    TLoader* loader = GetLoaderThread();
    // Only the loader thread is held back; other threads get false here even during the pause, and
    // so does everyone when there is no loader.
    return loader && loader->IsPaused() && loader->IsLoaderThread();
}

void Report(HRESULT hr, int line) {
    if (hr == D3DERR_OUTOFVIDEOMEMORY) NotifyOutOfVideoMemory();
    LogDxError(static_cast<uint32_t>(hr), kSourceName, line);
}

// Turns a device result into a bool and reports a failure on the way. Cleanup calls such as
// UnlockRect drop the returned value and use it just for the report.
bool Sent(HRESULT hr, int line) {
    if (Succeeded(hr)) return true;
    Report(hr, line);
    return false;
}

// Returns a shared pointer so that the device stays alive while the caller uses it; null without a
// back end or a device.
std::shared_ptr<IGfxDevice> Device() {
    TRendererImpl* backEnd = TRendererImpl::Get();
    return backEnd ? backEnd->GetDevice() : nullptr;
}

TGfxFormat FirstAccepted(IGfxSystem& system, uint32_t adapter, TGfxDeviceType type, TGfxFormat adapterFormat,
                         uint32_t usage, const TGfxFormat* candidates, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (Succeeded(system.CheckDeviceFormat(adapter, type, adapterFormat, usage, D3DRTYPE_TEXTURE,
                                               candidates[i]))) {
            return candidates[i];
        }
    }
    return D3DFMT_UNKNOWN;
}

// At least 2, and a power of two.
int32_t PowerOfTwoAbove(int32_t side) {
    // A side that is already a power of two keeps its size: 128 stays 128, 100 becomes 128 and 1
    // becomes 2. The bound of 1 << 30 ends the doubling before it would overflow int32_t.
    int32_t size = 2;
    while (size < side && size < (1 << 30)) size *= 2;
    return size;
}

}  // namespace

bool TDxTextureData::SelectFormats(IGfxSystem& system, uint32_t adapter, TGfxDeviceType type,
                                   TGfxFormat adapterFormat) {
    const size_t alphas = std::size(kAlphaCandidates);
    const TGfxFormat alpha = FirstAccepted(system, adapter, type, adapterFormat, 0, kAlphaCandidates, alphas);
    // Render targets draw on the alpha candidates too, but with the render-target usage in the
    // query, so the result can differ from the plain alpha format.
    const TGfxFormat target =
        FirstAccepted(system, adapter, type, adapterFormat, D3DUSAGE_RENDERTARGET, kAlphaCandidates, alphas);
    const TGfxFormat opaque = FirstAccepted(system, adapter, type, adapterFormat, 0, kOpaqueCandidates,
                                            std::size(kOpaqueCandidates));
    g_alphaFormat.store(alpha, std::memory_order_relaxed);
    g_targetFormat.store(target, std::memory_order_relaxed);
    g_opaqueFormat.store(opaque, std::memory_order_relaxed);
    // A missing render-target format does not fail the selection; GetRenderTargetFormat then
    // returns D3DFMT_UNKNOWN.
    return alpha != D3DFMT_UNKNOWN && opaque != D3DFMT_UNKNOWN;
}

TGfxFormat TDxTextureData::GetAlphaFormat() {
    return static_cast<TGfxFormat>(g_alphaFormat.load(std::memory_order_relaxed));
}

TGfxFormat TDxTextureData::GetOpaqueFormat() {
    return static_cast<TGfxFormat>(g_opaqueFormat.load(std::memory_order_relaxed));
}

TGfxFormat TDxTextureData::GetRenderTargetFormat() {
    return static_cast<TGfxFormat>(g_targetFormat.load(std::memory_order_relaxed));
}

TDxTextureData::~TDxTextureData() {
    m_copy.reset();
    ForgetMemory();
    ReleaseDeviceTexture();
}

// Takes back exactly what SetSize added and zeroes the share, so a second call subtracts nothing.
// SetSize calls it before the new size is counted, which keeps a resized texture from being
// counted twice.
void TDxTextureData::ForgetMemory() {
    if (m_countedBytes == 0) return;
    if (TRendererImpl* backEnd = TRendererImpl::Get()) backEnd->AddTextureMemory(-m_countedBytes);
    m_countedBytes = 0;
}

// Undoes any open lock before the references go, and drops m_copy without uploading it, so
// pointers handed out by Lock are dead afterwards. The size and the memory count stay: Restore
// needs the size to build the texture again, and its SetSize call replaces the count.
void TDxTextureData::ReleaseDeviceTexture() {
    if (m_readSurfaceLocked) m_readSurface->UnlockRect();
    if (m_levelLocked) m_texture->UnlockRect(0);
    m_readSurfaceLocked = m_levelLocked = false;
    m_copy.reset();
    m_texture.reset();
    m_readSurface.reset();
}

void TDxTextureData::Restore() {
    // Only an unnamed texture that has a size but no device texture is rebuilt here. It comes back
    // blank, because SetSize is asked to clear it and no pixels were kept.
    if (m_name.NotEmpty() || m_texture || m_width <= 0 || m_height <= 0) return;
    if (SetSize(m_width, m_height, true)) return;
    Log(FormatString("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", m_width, m_height,
                     m_deviceWidth, m_deviceHeight));
    if (TRendererImpl* backEnd = TRendererImpl::Get()) backEnd->SetOption("failure", "texture:create");
}

// Records the size, works out the device size, updates the memory count and then, if the device is
// ready, replaces the device texture. The image size and the device size are kept apart: Clear and
// CopyRect work within the image, while creation and Unlock's upload use the device size.
bool TDxTextureData::SetSize(int32_t width, int32_t height, bool clear) {
    ForgetMemory();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) return false;

    TRendererImpl* backEnd = TRendererImpl::Get();
    int32_t deviceWidth = width, deviceHeight = height;
    // Rounding comes first and squaring second. A 100x60 image becomes 128x64 on a power-of-two
    // device and 128x128 if that device also wants squares; a square-only device makes it 100x100.
    // System-memory textures keep the exact size.
    if (!HasFlag(kSystemMemory) && backEnd) {
        if (backEnd->RequiresPowerOfTwoTextures()) {
            deviceWidth = PowerOfTwoAbove(width);
            deviceHeight = PowerOfTwoAbove(height);
        }
        if (deviceWidth != deviceHeight && backEnd->RequiresSquareTextures()) {
            deviceWidth = deviceHeight = std::max(deviceWidth, deviceHeight);
        }
    }
    m_deviceWidth = deviceWidth;
    m_deviceHeight = deviceHeight;
    if (backEnd) {
        // Computed in 64 bits and capped at INT32_MAX, since the product can pass the 32-bit
        // range. A 128x64 device texture counts 128 * 64 * 4 = 32768 bytes.
        const int64_t bytes = int64_t{deviceWidth} * deviceHeight * 4;
        m_countedBytes = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
        backEnd->AddTextureMemory(m_countedBytes);
    }

    // With no usable device this is still a success: the size is recorded, and an unnamed texture
    // without a device texture gets one from a later Restore.
    if (!backEnd || !backEnd->IsDeviceReady() || !backEnd->GetDevice()) return true;
    ReleaseDeviceTexture();
    m_texture = CreateDeviceTexture();
    if (!m_texture) return false;
    m_levels = m_texture->GetLevelCount();
    // Render targets are left out because Clear works through a lock and refuses them.
    if (clear && !HasFlag(kRenderTarget)) Clear();
    return true;
}

std::shared_ptr<IGfxTexture> TDxTextureData::CreateDeviceTexture() {
    TRendererHold hold;
    std::shared_ptr<IGfxDevice> device = Device();
    if (!device) return nullptr;
    // The render-target flag outranks the alpha flag, and a texture with neither takes the opaque
    // format.
    const TGfxFormat format = HasFlag(kRenderTarget) ? GetRenderTargetFormat()
                              : HasFlag(kAlpha)      ? GetAlphaFormat()
                                                     : GetOpaqueFormat();
    uint32_t usage = HasFlag(kMipmaps) ? D3DUSAGE_AUTOGENMIPMAP : 0;
    if (HasFlag(kRenderTarget)) {
        usage |= D3DUSAGE_RENDERTARGET;
    } else if (HasFlag(kDynamic)) {
        usage |= D3DUSAGE_DYNAMIC;
    }
    TGfxPool pool = D3DPOOL_MANAGED;
    if (HasFlag(kSystemMemory)) {
        pool = GetConfigBool("scratch") ? D3DPOOL_SCRATCH : D3DPOOL_SYSTEMMEM;
    } else if (HasFlag(kDynamic) || HasFlag(kRenderTarget)) {
        // Direct3D 9 accepts neither render targets nor dynamic textures in the managed pool.
        // Default-pool textures must be released before a device reset, which is what
        // ReleaseDeviceTexture and Restore make possible.
        pool = D3DPOOL_DEFAULT;
    }
    std::shared_ptr<IGfxTexture> texture;
    // A level count of 0 asks Direct3D for the full mipmap chain, 1 for the top level alone.
    const HRESULT hr =
        device->CreateTexture(static_cast<uint32_t>(m_deviceWidth), static_cast<uint32_t>(m_deviceHeight),
                              HasFlag(kMipmaps) ? 0 : 1, usage, format, pool, &texture);
    if (!Sent(hr, __LINE__)) return nullptr;
    return texture;
}

// Converts the caller's 32-bit pixels into level 0. The rows and columns taken are clamped to the
// level, but the unclamped width is still passed as the source stride: from a 300-wide image into
// a 256-wide level, 256 pixels of each row are used and the next row starts 300 further on.
bool TDxTextureData::Upload(int32_t width, int32_t height, const uint32_t* pixels) {
    TRendererHold hold;
    if (!m_texture || !pixels || width <= 0 || height <= 0) return false;
    TGfxLockedRect locked;
    if (!Sent(m_texture->LockRect(0, &locked, nullptr, HasFlag(kDynamic) ? D3DLOCK_DISCARD : 0), __LINE__)) {
        return false;
    }
    TGfxSurfaceDesc desc;
    Sent(m_texture->GetLevelDesc(0, &desc), __LINE__);
    const int32_t levelWidth = static_cast<int32_t>(desc.Width);
    const int32_t levelHeight = static_cast<int32_t>(desc.Height);
    // Never past the level, whatever the caller's size.
    const bool converted = WriteDevicePixels(
        desc.Format, pixels, std::min(width, levelWidth), std::min(height, levelHeight), width,
        static_cast<uint8_t*>(locked.pBits), locked.Pitch, levelWidth, levelHeight, !HasFlag(kAlpha));
    // The level is unlocked whether or not the conversion worked; the caller learns of a failed
    // conversion from the return value.
    Sent(m_texture->UnlockRect(0), __LINE__);
    return converted;
}

// Gives access to level 0 as 32-bit pixels, with the pitch counted in pixels, not bytes. A
// successful call leaves exactly one of m_copy, m_levelLocked and m_readSurfaceLocked set, and
// Unlock uses that to see what to undo. The outputs are written only on success.
bool TDxTextureData::Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) {
    TRendererHold hold;
    // One lock at a time. The refusal comes before m_readOnly is reset, so a second call cannot
    // change how the first lock will end.
    if (!m_texture || m_copy || m_levelLocked || m_readSurfaceLocked) return false;
    TGfxSurfaceDesc desc;
    if (!Sent(m_texture->GetLevelDesc(0, &desc), __LINE__)) return false;
    m_readOnly = false;
    if (HasFlag(kRenderTarget)) return LockRenderTarget(desc, pixels, pitch);
    return LockLevel(desc, pixels, pitch, mode);
}

// Copies the render target into a system-memory surface and locks that surface instead of the
// texture. The lock mode is not passed on, because this lock is read-only whatever the caller
// asked for.
bool TDxTextureData::LockRenderTarget(const TGfxSurfaceDesc& desc, uint32_t** pixels, int32_t* pitch) {
    std::shared_ptr<IGfxDevice> device = Device();
    if (!device) return false;
    // Created at the first lock and reused until ReleaseDeviceTexture. GetRenderTargetData needs a
    // system-memory surface with the size and format of the level, which is why both come from
    // desc.
    if (!m_readSurface) {
        if (!Sent(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &m_readSurface),
                  __LINE__)) {
            m_readSurface.reset();
            return false;
        }
        TGfxLockedRect blank;
        if (Sent(m_readSurface->LockRect(&blank, nullptr, 0), __LINE__)) {
            for (uint32_t row = 0; row < desc.Height; ++row) {
                // Cleared row by row because Pitch may be larger than the bytes of one row.
                std::memset(static_cast<uint8_t*>(blank.pBits) + static_cast<ptrdiff_t>(row) * blank.Pitch, 0,
                            desc.Width * BytesPerPixel(desc.Format));
            }
            m_readSurface->UnlockRect();
        }
    }
    std::shared_ptr<IGfxSurface> level;
    if (!Sent(m_texture->GetSurfaceLevel(0, &level), __LINE__)) return false;
    const bool read = Sent(device->GetRenderTargetData(level, m_readSurface), __LINE__);
    level.reset();
    if (!read || PausedLoaderAsks()) return false;

    TGfxLockedRect locked;
    if (!Sent(m_readSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY), __LINE__)) return false;
    // What is read from a render target is never written back.
    m_readOnly = true;
    // The surface already holds the caller's pixel layout, so it stays locked and is handed out
    // directly. A pitch of 1024 bytes is passed on as 256 pixels.
    if (desc.Format == D3DFMT_A8R8G8B8) {
        *pixels = static_cast<uint32_t*>(locked.pBits);
        *pitch = locked.Pitch / 4;
        m_readSurfaceLocked = true;
        return true;
    }
    m_copy.reset(new uint32_t[static_cast<size_t>(desc.Width) * desc.Height]);
    const bool converted =
        ReadDevicePixels(desc.Format, static_cast<const uint8_t*>(locked.pBits), locked.Pitch,
                         static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height), m_copy.get(),
                         static_cast<int32_t>(desc.Width), !HasFlag(kAlpha));
    // The copy stands by itself, so the surface can be unlocked at once; from here m_copy alone
    // marks the texture as locked.
    m_readSurface->UnlockRect();
    if (!converted) {
        Log(FormatString("ExtractSurface Encountered unknown format: %d", static_cast<int32_t>(desc.Format)));
        m_copy.reset();
        return false;
    }
    *pixels = m_copy.get();
    *pitch = static_cast<int32_t>(desc.Width);
    return true;
}

// Mode 0 reads and writes, mode 1 only reads, and mode 2 replaces the content. A mode 2 caller
// should write every pixel it cares about, since the old ones may be discarded or show up as
// zeros. Any other mode is refused before the device is touched.
bool TDxTextureData::LockLevel(const TGfxSurfaceDesc& desc, uint32_t** pixels, int32_t* pitch, int32_t mode) {
    uint32_t flags = 0;
    switch (mode) {
        case 0:
            break;
        case 1:
            flags = D3DLOCK_READONLY;
            // Makes Unlock drop m_copy without uploading it.
            m_readOnly = true;
            break;
        case 2:
            flags = HasFlag(kDynamic) ? D3DLOCK_DISCARD : 0;
            break;
        default:
            return false;
    }
    TGfxLockedRect locked;
    if (!Sent(m_texture->LockRect(0, &locked, nullptr, flags), __LINE__)) return false;
    if (desc.Format == D3DFMT_A8R8G8B8) {
        *pixels = static_cast<uint32_t*>(locked.pBits);
        *pitch = locked.Pitch / 4;
        m_levelLocked = true;
        return true;
    }
    const size_t count = static_cast<size_t>(desc.Width) * desc.Height;
    // Zeroed because mode 2 skips the read below, and Unlock later uploads the whole copy,
    // including pixels the caller never wrote.
    m_copy.reset(new uint32_t[count]());
    if (mode != 2 && !ReadDevicePixels(desc.Format, static_cast<const uint8_t*>(locked.pBits), locked.Pitch,
                                       static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height),
                                       m_copy.get(), static_cast<int32_t>(desc.Width), !HasFlag(kAlpha))) {
        Log(FormatString("ExtractSurface Encountered unknown format: %d", static_cast<int32_t>(desc.Format)));
        // Dropped because a copy left behind would make every later Lock refuse.
        m_copy.reset();
        Sent(m_texture->UnlockRect(0), __LINE__);
        return false;
    }
    // The level must be unlocked before the caller writes to the copy's texture again: Upload,
    // called from Unlock, locks level 0 itself.
    Sent(m_texture->UnlockRect(0), __LINE__);
    *pixels = m_copy.get();
    *pitch = static_cast<int32_t>(desc.Width);
    return true;
}

// Ends whichever kind of lock is open and does nothing when there is none. A writable m_copy is
// converted back through Upload; a direct lock only needs its UnlockRect.
void TDxTextureData::Unlock() {
    TRendererHold hold;
    if (m_copy) {
        TGfxSurfaceDesc desc;
        if (m_texture) Sent(m_texture->GetLevelDesc(0, &desc), __LINE__);
        // The copy was made as wide as level 0, which was created with the device size, so
        // m_deviceWidth is also its row stride.
        if (!m_readOnly) Upload(m_deviceWidth, m_deviceHeight, m_copy.get());
        m_copy.reset();
    } else if (m_readSurfaceLocked) {
        // Cleared before the device call, so a failing UnlockRect cannot leave the texture
        // refusing locks.
        m_readSurfaceLocked = false;
        Sent(m_readSurface->UnlockRect(), __LINE__);
    } else if (m_levelLocked) {
        m_levelLocked = false;
        Sent(m_texture->UnlockRect(0), __LINE__);
    }
}

// Copies a part of this image to (x, y) in the destination, clipped to both images, with a null
// rect meaning the whole image. The renderer lock is held across both locks and the copying.
void TDxTextureData::CopyRect(int32_t x, int32_t y, const TRect* rect,
                              const std::shared_ptr<TTexture>& destination) {
    if (!destination) return;
    TRendererHold hold;
    if (PausedLoaderAsks()) return;
    // Kept inside both images whoever the caller is.
    TRect area = rect ? *rect : TRect(0, 0, m_width, m_height);
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, m_width);
    area.bottom = std::min(area.bottom, m_height);
    if (x < 0 || y < 0) return;
    // Cuts off what would pass the destination's right edge: with columns 0 to 64, a destination
    // 100 wide and x = 80, the right edge becomes 0 + 100 - 80 = 20, so 20 columns are copied.
    area.right = std::min(area.right, area.left + destination->GetWidth() - x);
    area.bottom = std::min(area.bottom, area.top + destination->GetHeight() - y);
    if (area.right <= area.left || area.bottom <= area.top) return;

    uint32_t* source = nullptr;
    int32_t sourcePitch = 0;
    if (!Lock(&source, &sourcePitch, 1)) return;
    uint32_t* target = nullptr;
    int32_t targetPitch = 0;
    // Mode 0 keeps the destination's pixels outside the copied area.
    if (destination->Lock(&target, &targetPitch, 0)) {
        for (int32_t row = area.top; row < area.bottom; ++row) {
            const uint32_t* from = source + static_cast<ptrdiff_t>(row) * sourcePitch + area.left;
            // Rows shift from the source area to y: with area.top = 10 and y = 5, source row 12
            // lands in row 7.
            uint32_t* to = target + static_cast<ptrdiff_t>(y + row - area.top) * targetPitch + x;
            std::copy(from, from + (area.right - area.left), to);
        }
        destination->Unlock();
    }
    Unlock();
}

bool TDxTextureData::Clear() {
    if (!m_texture || HasFlag(kRenderTarget)) return false;
    TRendererHold hold;
    if (PausedLoaderAsks()) return false;
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    // Mode 2, since the old pixels are not needed; the read and conversion of other formats are
    // skipped.
    if (!Lock(&pixels, &pitch, 2)) {
        Log("TDxTextureData::Clear failed to lock");
        return false;
    }
    for (int32_t row = 0; row < m_height; ++row) {
        std::memset(pixels + static_cast<ptrdiff_t>(row) * pitch, 0, static_cast<size_t>(m_width) * 4);
    }
    Unlock();
    return true;
}

void TDxTextureData::PreLoad() {
    if (m_texture) m_texture->PreLoad();
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
// The back end's surfaces and rectangles: screen, viewport and clip rectangles, depth clears, fills,
// render targets, the back-buffer capture, the hardware cursor, the texture-memory total and the life of
// the device, with the normalisation cube map.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/base/log.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/normalisation_cube.h"
#include "engine/render/pixel_convert.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

using namespace shim::gfx;

namespace {

// Brings a signed value into the range the device's unsigned fields can take: -5 becomes 0, and
// 3000000000 becomes 2147483647. A plain cast would turn -5 into a huge size.
uint32_t NonNegative(int64_t value) {
    return value < 0 ? 0u
                     : static_cast<uint32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Halves round away from zero: 151.5 becomes 152 and -2.5 becomes -3.
int32_t Rounded(double value) {
    return static_cast<int32_t>(std::lround(value));
}

// Gives null for a null texture, for one without a device texture, and for a device texture that
// is not two-dimensional, so callers need just one test.
std::shared_ptr<IGfxTexture> DeviceTexture2d(const TTexturePtr& texture) {
    return texture ? std::dynamic_pointer_cast<IGfxTexture>(texture->GetDeviceTexture()) : nullptr;
}

// True when the depth surface in force is smaller than a target of width x height: drawing into the target
// would then be limited to (or, on some devices, refused outside) the depth surface's size.
bool DepthSurfaceSmallerThan(IGfxDevice& device, int32_t width, int32_t height) {
    std::shared_ptr<IGfxSurface> depth;
    TGfxSurfaceDesc desc;
    // A depth surface that is absent or cannot be described counts as large enough, so it is not
    // by itself a reason for BeginRenderTarget to create another.
    if (Failed(device.GetDepthStencilSurface(&depth)) || !depth || Failed(depth->GetDesc(&desc)))
        return false;
    // The sizes are widened to 64 bits because the device's are unsigned: compared directly, a
    // negative width would turn into a very large one.
    return static_cast<int64_t>(desc.Width) < width || static_cast<int64_t>(desc.Height) < height;
}

}  // namespace

// ---- Display ----

TPoint TRendererImpl::CenteringOffset() const {
    // The offset belongs to a letterboxed back buffer. A render target is drawn from its own
    // corner, so it gets none, and neither does a display that supplies no offset function.
    if (IsInRenderTarget() || !m_source.centeringOffset) return TPoint();
    return m_source.centeringOffset();
}

float TRendererImpl::DrawingScale() const {
    // A render target is drawn at its own size: scaling it would push the viewport off the texture.
    if (IsInRenderTarget() || !m_source.drawingScale) return 1.0f;
    return m_source.drawingScale();
}

void TRendererImpl::SetScreenSize(int32_t width, int32_t height) {
    // The screen rectangle has to change first, because SetViewport clips against it through
    // DeviceViewport. In the other order, growing from 800x600 to 1024x768 would leave the device
    // with an 800x600 viewport.
    m_screenRect = TRect(0, 0, width, height);
    SetViewport(TRect(0, 0, width, height));
}

// Clips to the screen first, then adds the centring offset, then scales. On an 800x600 screen with
// no scaling and an offset of (112, 84), the rectangle (700, 500, 900, 700) is cut to 100x100 at
// (700, 500) and reaches the device at (812, 584).
TGfxViewport TRendererImpl::DeviceViewport(const TRect& rect) const {
    const int32_t screenWidth = m_screenRect.Width();
    const int32_t screenHeight = m_screenRect.Height();
    int32_t x = std::max(rect.left, 0);
    int32_t y = std::max(rect.top, 0);
    // An origin past the screen moves to the last column or row, so the viewport still starts
    // inside: left 900 on an 800-wide screen becomes 799, and with a right edge beyond the screen
    // the width is 1. The outer max keeps a zero-sized screen from giving -1.
    if (x >= screenWidth) x = std::max(screenWidth - 1, 0);
    if (y >= screenHeight) y = std::max(screenHeight - 1, 0);
    const int32_t right = std::min(rect.right, screenWidth);
    const int32_t bottom = std::min(rect.bottom, screenHeight);
    const TPoint offset = CenteringOffset();
    int64_t deviceX = int64_t{x} + offset.x;
    int64_t deviceY = int64_t{y} + offset.y;
    // Taking the larger of the two edges turns an inverted rectangle, or one wholly left of the
    // screen, into width 0 instead of a negative width.
    int64_t width = std::max(right, x) - x;
    int64_t height = std::max(bottom, y) - y;

    const double scale = DrawingScale();
    // With a scale of exactly 1 the integer values pass through untouched. Otherwise position and
    // size are rounded separately: at 1.5, x 10 becomes 15 and width 101 becomes 152.
    if (scale != 1.0) {
        deviceX = Rounded(deviceX * scale);
        deviceY = Rounded(deviceY * scale);
        width = Rounded(width * scale);
        height = Rounded(height * scale);
        TGfxPresentParams params;
        std::shared_ptr<IGfxDevice> device = GetDevice();
        // The limits below divide by the scale, so a scale of zero skips them. Without a device or
        // its present parameters, the scaled values stand as they are.
        if (scale != 0.0 && device && Succeeded(device->GetPresentParameters(&params))) {
            // A scaled viewport never reaches past the back buffer.
            if (params.BackBufferWidth < (deviceX + width) / scale)
                width = Rounded(scale * params.BackBufferWidth) - deviceX;
            if (params.BackBufferHeight < (deviceY + height) / scale)
                height = Rounded(scale * params.BackBufferHeight) - deviceY;
        }
    }
    // A negative centring offset or the back-buffer limit can still leave a value below zero,
    // which is why all four pass through NonNegative.
    TGfxViewport viewport;
    viewport.X = NonNegative(deviceX);
    viewport.Y = NonNegative(deviceY);
    viewport.Width = NonNegative(width);
    viewport.Height = NonNegative(height);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    return viewport;
}

// False means either no device or a refused viewport. SetViewport relies on this to decide whether
// to keep its new rectangle.
bool TRendererImpl::ApplyViewport(const TRect& rect) {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    return device && Sent(device->SetViewport(DeviceViewport(rect)), __LINE__);
}

void TRendererImpl::SetViewport(const TRect& rect) {
    if (!GetDevice()) return;
    // The old rectangle comes back if the device refuses the new one, so m_viewport goes on
    // describing a viewport that was accepted. FillScreenRect depends on that when it works out
    // its offset. With no device the request is dropped altogether.
    const TRect old = m_viewport;
    m_viewport = rect;
    if (!ApplyViewport(rect)) m_viewport = old;
}

// Unlike the viewport, the clip is remembered even without a device. ApplyClipRect can therefore
// send it again later, as RestoreScreenTarget does after the device has reset its scissor
// rectangle.
void TRendererImpl::SetClipRect(const TRect& rect) {
    m_clipRect = rect;
    ApplyClipRect();
}

void TRendererImpl::ApplyClipRect() {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    const TPoint offset = CenteringOffset();
    const TRect& r = m_clipRect;
    const TRect& s = m_screenRect;
    Sent(device->SetScissorRect(
             {r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y}),
         __LINE__);
    // The test is switched on only when the clip cuts something off the screen. On an 800x600
    // screen, a clip of (0, 0, 800, 600) or larger leaves it off, while (0, 0, 800, 500) turns it
    // on.
    const bool inside = r.left > s.left || r.right < s.right || r.top > s.top || r.bottom < s.bottom;
    SetRenderState(*device, D3DRS_SCISSORTESTENABLE, inside ? 1 : 0);
}

// Clear affects only the area inside the current viewport, so the viewport is widened to the whole
// screen for the clear and then put back. The device's own copy is saved and restored, which
// leaves m_viewport untouched.
void TRendererImpl::ClearDepthBuffer(float depth) {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    TGfxViewport saved;
    Sent(device->GetViewport(&saved), __LINE__);
    Sent(device->SetViewport(DeviceViewport(m_screenRect)), __LINE__);
    Sent(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0), __LINE__);
    Sent(device->SetViewport(saved), __LINE__);
}

// ---- Fills ----

void TRendererImpl::FillRect(const TRect& rect, const TColor& color, const TTexturePtr& texture) {
    // Empty and inverted rectangles end here, so both fill methods can count on a left edge before
    // the right and a top before the bottom.
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    if (texture) {
        FillTextureRect(rect, color, texture);
    } else {
        FillScreenRect(rect, color);
    }
}

void TRendererImpl::FillTextureRect(const TRect& rect, const TColor& color, const TTexturePtr& texture) {
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    // A failed lock leaves the texture as it was and must not be followed by Unlock, hence the
    // return before any other work.
    if (!texture->Lock(&pixels, &pitch, TTexture::kLockReadWrite)) return;
    // Callers' rectangles may reach past the texture; only its own pixels are written.
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, texture->GetWidth());
    const int32_t bottom = std::min(rect.bottom, texture->GetHeight());
    const uint32_t value = TColor32(color).value;
    for (int32_t y = top; y < bottom; ++y) {
        // The pitch is counted in pixels, not bytes, because it is added to a uint32_t pointer. It
        // may exceed the texture's width, so rows cannot be filled as one block.
        uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        // A rectangle wholly beside the texture gives left past right after clipping: left 300 on
        // a texture 256 wide. The max then makes the range empty instead of running backwards.
        std::fill(row + left, row + std::max(right, left), value);
    }
    texture->Unlock();
}

void TRendererImpl::FillScreenRect(TRect rect, const TColor& color) {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer) return;
    const double scale = DrawingScale();
    if (scale != 1.0) {
        // Edges are cut to whole pixels here, not rounded as in DeviceViewport: 101 at a scale of
        // 1.5 gives 151. The rectangle is passed by value, so the caller's stays unscaled.
        rect = TRect(static_cast<int32_t>(rect.left * scale), static_cast<int32_t>(rect.top * scale),
                     static_cast<int32_t>(rect.right * scale), static_cast<int32_t>(rect.bottom * scale));
    }
    // Opens what the fill needs and closes it again afterwards.
    const bool openedFrame = !renderer->IsInDraw();
    // A frame that cannot be opened ends the fill before any 2D or 3D state has been touched, so
    // there is nothing to undo.
    if (openedFrame && !renderer->BeginDraw()) return;
    const bool was3d = renderer->IsIn3d();
    // The 3D section is closed before a 2D one is opened, and the flags remember what was found. A
    // fill can thus be called from a 2D section, a 3D section or outside a frame, and leaves the
    // renderer as it was.
    if (was3d) renderer->End3d();
    const bool opened2d = !renderer->IsIn2d();
    if (opened2d) renderer->Begin2d();

    // The corners run round the rectangle from the top left. The triangle fan needs that order:
    // its 4 vertices make 2 triangles which share the diagonal from the first corner to the third.
    TVec2 corners[4] = {{static_cast<float>(rect.left), static_cast<float>(rect.top)},
                        {static_cast<float>(rect.right), static_cast<float>(rect.top)},
                        {static_cast<float>(rect.right), static_cast<float>(rect.bottom)},
                        {static_cast<float>(rect.left), static_cast<float>(rect.bottom)}};
    const TVec2 texRect[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // The offset is minus the viewport's origin, since the rectangle is given in screen
    // coordinates: a viewport starting at (40, 20) gives (-40, -20).
    const TVec2 offset(static_cast<float>(-m_viewport.left), static_cast<float>(-m_viewport.top));
    TColorVertex quad[4];
    TVertexSet::BuildQuad(offset, quad, corners, texRect, TMat3(), color.a, color);
    TVertexSet set;
    set.Init2dVertices(quad, 4);
    // The colour and alpha replace the target's, untextured, outside the draw cache.
    const TTexturePtr savedTexture = m_pending.texture;
    const int32_t savedBlend = m_pending.blendMode;
    m_pending.texture = nullptr;
    m_pending.blendMode = kBlendCopy;
    DrawVertices(D3DPT_TRIANGLEFAN, set);
    // Texture and blend mode go back straight after the draw, so the caller's pending state is the
    // same for whatever is drawn next.
    m_pending.texture = savedTexture;
    m_pending.blendMode = savedBlend;

    // Sections close in the reverse order of opening, and only those this fill opened or
    // interrupted are touched.
    if (opened2d) renderer->End2d();
    if (was3d) renderer->Begin3d();
    if (openedFrame) renderer->EndDraw();
}

// ---- Render targets ----

bool TRendererImpl::BeginRenderTarget(const TTexturePtr& texture) {
    // On true, the target is set, its scene is open, and the caller must finish with
    // EndRenderTarget. On false, nothing is left to end. Targets do not nest: a second call while
    // one is active is refused.
    std::shared_ptr<TSurfaceTexture> target = TextureCast<TSurfaceTexture>(texture);
    if (!target || !target->IsRenderTarget() || IsInRenderTarget()) return false;
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) {
        Log("BeginRenderTarget called with no D3D device active.");
        return false;
    }
    std::shared_ptr<IGfxTexture> deviceTexture = DeviceTexture2d(target);
    if (!deviceTexture) return false;  // released with a lost device, not yet restored
    std::shared_ptr<IGfxSurface> backBuffer;
    // Both surfaces are fetched before any member changes, so a failure up to this point returns
    // with the screen state untouched.
    if (!Sent(device->GetRenderTarget(0, &backBuffer), __LINE__)) return false;
    std::shared_ptr<IGfxSurface> surface;
    if (!Sent(deviceTexture->GetSurfaceLevel(0, &surface), __LINE__)) return false;

    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    m_savedTarget = backBuffer;
    // The screen rectangle takes the target's size while it is in force, because DeviceViewport
    // clips against it. A 1024x1024 target on an 800x600 screen would otherwise be drawn only in
    // its 800x600 corner.
    m_savedScreenRect = m_screenRect;
    m_screenRect.right = width;
    m_screenRect.bottom = height;
    TRenderer* renderer = TRenderer::GetInstance();

    int32_t deviceWidth = 0, deviceHeight = 0;
    // The device may hold a larger texture than was asked for, such as 512x256 for a 300x200
    // target. The depth surface is therefore measured and created by the device size, while
    // viewport and screen rectangle use the target's own.
    target->GetDeviceSize(&deviceWidth, &deviceHeight);
    const bool multisampled = m_source.multisampled && m_source.multisampled();
    if (deviceWidth > width || deviceHeight > height || multisampled ||
        DepthSurfaceSmallerThan(*device, deviceWidth, deviceHeight)) {
        // The back buffer's depth surface does not fit a padded, a larger or a single-sampled target.
        Sent(device->GetDepthStencilSurface(&m_savedDepth), __LINE__);
        std::shared_ptr<IGfxSurface> depth;
        HRESULT hr = device->CreateDepthStencilSurface(deviceWidth, deviceHeight, D3DFMT_D16,
                                                       D3DMULTISAMPLE_NONE, 0, true, &depth);
        // D32 is tried only when D16 is refused. Just the last result is passed to Sent, so a
        // refusal of D16 alone is not reported.
        if (Failed(hr)) {
            hr = device->CreateDepthStencilSurface(deviceWidth, deviceHeight, D3DFMT_D32, D3DMULTISAMPLE_NONE,
                                                   0, true, &depth);
        }
        if (Sent(hr, __LINE__)) Sent(device->SetDepthStencilSurface(depth), __LINE__);
        // The flag tells RestoreScreenTarget to put the saved depth surface back. If no new one
        // could be created, that merely sets again the surface that was in force.
        m_ownDepth = true;
    }
    Sent(device->SetRenderTarget(0, surface), __LINE__);
    // The device reset its viewport and scissor rectangle to the whole target. The target's viewport is
    // pushed only now: one larger than the back buffer is refused while the back buffer is the target.
    if (renderer) {
        renderer->PushViewport(TRect(0, 0, width, height));
    } else {
        SetViewport(TRect(0, 0, width, height));
    }
    if (BeginDraw()) return true;
    // A target whose scene cannot open is not left in place: the caller gets false and never ends it.
    RestoreScreenTarget(*device);
    // The pop comes after the screen rectangle is back, so the earlier viewport is clipped against
    // the screen and not against the abandoned target.
    if (renderer) renderer->PopViewport();
    return false;
}

void TRendererImpl::EndRenderTarget() {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) {
        Log("EndRenderTarget called with no D3D device active.");
        return;
    }
    if (!IsInRenderTarget()) return;
    // The scene is closed while the target is still set, then the screen's surfaces return, and
    // only then is the viewport popped, which needs the restored screen rectangle.
    EndDraw();
    RestoreScreenTarget(*device);
    if (TRenderer* renderer = TRenderer::GetInstance()) renderer->PopViewport();
}

// Used both by EndRenderTarget and by a BeginRenderTarget that could not open its scene. The saved
// surfaces are let go once they are set again, as a surface still held would stand in the way of a
// device reset.
void TRendererImpl::RestoreScreenTarget(IGfxDevice& device) {
    if (m_ownDepth) {
        Sent(device.SetDepthStencilSurface(m_savedDepth), __LINE__);
        m_savedDepth.reset();
        m_ownDepth = false;
    }
    Sent(device.SetRenderTarget(0, m_savedTarget), __LINE__);
    m_savedTarget.reset();
    // This has to precede the clip, because ApplyClipRect compares the clip with the screen
    // rectangle to decide whether scissoring is needed at all.
    m_screenRect = m_savedScreenRect;
    // Setting the target reset the scissor rectangle; the clip in force is the screen's again.
    ApplyClipRect();
}

// ---- Capture ----

void TRendererImpl::CaptureBackBuffer(IGfxDevice& device) {
    // Serves one request: the capture texture set on the renderer. Pixels go from the back buffer
    // to a system-memory copy, from there to a 32-bit array, and then into the capture's own
    // format. The request is withdrawn at the end, so one request gives one picture.
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || IsInRenderTarget()) return;
    const TTexturePtr capture = renderer->GetCaptureTexture();
    if (!capture) return;
    std::shared_ptr<IGfxTexture> captureTexture = DeviceTexture2d(capture);
    std::shared_ptr<IGfxSurface> captureSurface;
    // The request stays in place here, so the next call tries again. A back buffer that cannot be
    // had, further down, withdraws it instead.
    if (!captureTexture || Failed(captureTexture->GetSurfaceLevel(0, &captureSurface)) || !captureSurface) {
        Log("Error getting the DX surface for a capture texture!");
        return;
    }
    std::shared_ptr<IGfxSurface> backBuffer;
    HRESULT hr = device.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (Failed(hr)) {
        Report(hr, __LINE__);
        Log("Failed to get a back buffer surface from DirectX");
        renderer->SetCaptureTexture(nullptr);
        return;
    }
    const int32_t width = capture->GetWidth();
    const int32_t height = capture->GetHeight();
    TGfxSurfaceDesc desc;
    Sent(backBuffer->GetDesc(&desc), __LINE__);
    std::shared_ptr<IGfxSurface> copy;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
    // the copy takes all three from the back buffer's description, not from the capture.
    hr = device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy);
    if (Failed(hr)) {
        Report(hr, __LINE__);
        return;  // tried again at the next frame end
    }
    Sent(device.GetRenderTargetData(backBuffer, copy), __LINE__);
    backBuffer.reset();

    // The array starts as zeros, so any part of the capture that the back buffer does not cover
    // comes out as zero. The max keeps a negative size from turning into an enormous allocation.
    std::vector<uint32_t> pixels(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    TGfxLockedRect locked;
    if (Sent(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), __LINE__)) {
        // Only the drawing area, which a letterboxed back buffer holds at the centring offset; never more
        // than either the back buffer or the capture holds.
        const TPoint offset = CenteringOffset();
        const int32_t x = std::clamp<int32_t>(offset.x, 0, static_cast<int32_t>(desc.Width));
        const int32_t y = std::clamp<int32_t>(offset.y, 0, static_cast<int32_t>(desc.Height));
        // With a back buffer 1280 wide and an offset of 128, 1152 columns are left: a capture 1024
        // wide gets all its columns, one 1200 wide gets 1152 and keeps zeros in the last 48. An
        // offset clamped to the full width leaves 0.
        const int32_t columns = std::min<int32_t>(width, static_cast<int32_t>(desc.Width) - x);
        const int32_t rows = std::min<int32_t>(height, static_cast<int32_t>(desc.Height) - y);
        // The pitch is in bytes, so the start is found on a byte pointer: whole rows first, then
        // the pixels to the left of the drawing area.
        const uint8_t* from = static_cast<const uint8_t*>(locked.pBits) +
                              static_cast<ptrdiff_t>(y) * locked.Pitch +
                              static_cast<ptrdiff_t>(x) * BytesPerPixel(desc.Format);
        ReadDevicePixels(desc.Format, from, locked.Pitch, columns, rows, pixels.data(), width, false);
        Sent(copy->UnlockRect(), __LINE__);
        TGfxSurfaceDesc captureDesc;
        Sent(captureSurface->GetDesc(&captureDesc), __LINE__);
        // The same locked variable now describes the capture. That works because the copy has been
        // read and unlocked, and its pixels live on in the array.
        if (Sent(captureSurface->LockRect(&locked, nullptr, 0), __LINE__)) {
            // The capture's surface may differ in size from the texture's nominal size, so the
            // smaller of the two is copied. The array's row length stays width in either case.
            WriteDevicePixels(captureDesc.Format, pixels.data(), std::min<int32_t>(width, captureDesc.Width),
                              std::min<int32_t>(height, captureDesc.Height), width,
                              static_cast<uint8_t*>(locked.pBits), locked.Pitch, captureDesc.Width,
                              captureDesc.Height, false);
            Sent(captureSurface->UnlockRect(), __LINE__);
        }
    }
    renderer->SetCaptureTexture(nullptr);
}

// ---- Cursor ----

void TRendererImpl::SetCursorTexture(const TTexturePtr& texture, int32_t hotSpotX, int32_t hotSpotY) {
    if (!texture) return;
    std::shared_ptr<IGfxDevice> device = GetDevice();
    if (!device) return;
    // A texture that has not been loaded yet has no device texture to show, so it is loaded on the
    // spot.
    if (texture->GetState() == TAsset::kNotLoaded) texture->EnsureLoaded();
    std::shared_ptr<IGfxTexture> deviceTexture = DeviceTexture2d(texture);
    if (!deviceTexture) {
        Log("ERROR setting cursor: Cursor surface null.");
        return;
    }
    std::shared_ptr<IGfxSurface> surface;
    const HRESULT hr = deviceTexture->GetSurfaceLevel(0, &surface);
    if (Failed(hr)) {
        Log("ERROR setting cursor: GetSurfaceLevel failed.");
        Report(hr, __LINE__);
        return;
    }
    // A hot spot left of or above the picture is moved to its edge, because the device takes
    // unsigned coordinates.
    const HRESULT shown = device->SetCursorProperties(NonNegative(hotSpotX), NonNegative(hotSpotY), surface);
    // A device without cursor pictures (a display that has no pointer, such as the offscreen one) is no
    // fault: the system cursor stays, and that is said once.
    if (shown == D3DERR_NOTAVAILABLE) {
        // The flag is not cleared here, so a program that changes its cursor often does not fill
        // the log with the same line.
        if (!m_noCursorPicturesLogged) Log("The device shows no cursor pictures: the system cursor is used.");
        m_noCursorPicturesLogged = true;
        return;
    }
    Sent(shown, __LINE__);
}

TPoint TRendererImpl::GetMousePosition() const {
    // The offset is taken off so that the result counts from the drawing area's corner: with an
    // offset of 128, a cursor at 500 is reported as 372. Over the left bar the result is negative,
    // -28 for a cursor at 100.
    TPoint position = m_source.cursorPosition ? m_source.cursorPosition() : TPoint();
    const TPoint offset = CenteringOffset();
    return TPoint(position.x - offset.x, position.y - offset.y);
}

TPoint TRendererImpl::SetMousePosition(int32_t x, int32_t y) {
    // An x of -1 asks for the position without moving the cursor; y is not looked at for this.
    // Without a device nothing moves either, and the current position is still returned.
    if (x != -1) {
        if (std::shared_ptr<IGfxDevice> device = GetDevice()) device->SetCursorPosition(x, y, 0);
    }
    return GetMousePosition();
}

// ---- Device life ----

void TRendererImpl::OnDeviceChange(int32_t state) {
    std::shared_ptr<IGfxDevice> device = GetDevice();
    // This must be tested before m_deviceState is overwritten, since it looks for the step from
    // resetting to normal. A cube map that is still held is kept, so it is built only when
    // missing.
    if (m_deviceState == kDeviceResetting && state == kDeviceNormal && !m_normalisationCubeMap && device) {
        BuildNormalisationCubeMap(*device);
    }
    m_deviceState = state;
    switch (state) {
        case kDeviceNormal:
            // The reset sequence has ended: the device draws again.
            m_lost = false;
            break;
        case kDeviceResetting:
            // The viewport returns to the full screen, and the remembered states are dropped
            // because a reset puts the device's states back to their defaults. Values still
            // believed to be set would otherwise be skipped on the next draw.
            SetViewport(TRect(0, 0, m_screenRect.Width(), m_screenRect.Height()));
            InvalidateAppliedState();
            ResetStateCaches();
            break;
        case kDeviceCreated:
        case kDeviceDestroyed:
        case kDeviceLost:
            // Any render target in progress is abandoned. Direct3D 9 refuses a reset while
            // surfaces from its default pool are still held, so the saved references must go as
            // soon as the device is lost.
            m_savedTarget.reset();
            m_savedDepth.reset();
            m_ownDepth = false;
            // A newly created device leaves the pointer as it is, while loss and destruction drop
            // it. OnDeviceChange then builds a new map when the next reset ends.
            if (state != kDeviceCreated) m_normalisationCubeMap.reset();
            break;
        default:
            break;
    }
}

void TRendererImpl::BuildNormalisationCubeMap(IGfxDevice& device) {
    std::shared_ptr<IGfxCubeTexture> cube;
    // The format the device textures chose for textures with alpha.
    const TGfxFormat format = TDxTextureData::GetAlphaFormat();
    // One level is enough, and the managed pool lets the faces be locked and filled directly. On
    // failure the member stays null, so the end of a later reset tries again.
    if (!Sent(device.CreateCubeTexture(kNormalisationCubeEdge, 1, 0, format, D3DPOOL_MANAGED, &cube),
              __LINE__)) {
        return;
    }
    // The six images are the program's own files; each face is filled from its image.
    RegisterNormalisationImages();
    TGfxSurfaceDesc desc;
    Sent(cube->GetLevelDesc(0, &desc), __LINE__);
    for (int32_t face = 0; face < kNormalisationCubeFaces; ++face) {
        std::vector<uint32_t> pixels;
        // A face whose image cannot be read, or which cannot be locked, is passed over and the
        // others are still filled.
        if (!ReadNormalisationImage(kNormalisationImageNames[face], &pixels)) continue;
        TGfxLockedRect locked;
        const auto cubeFace = static_cast<TGfxCubeFace>(face);
        if (!Sent(cube->LockRect(cubeFace, 0, &locked, nullptr, 0), __LINE__)) continue;
        WriteDevicePixels(desc.Format, pixels.data(), kNormalisationCubeEdge, kNormalisationCubeEdge,
                          kNormalisationCubeEdge, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
                          kNormalisationCubeEdge, kNormalisationCubeEdge, false);
        Sent(cube->UnlockRect(cubeFace, 0), __LINE__);
    }
    // The member is set last, once the faces have been through the loop. From then on
    // OnDeviceChange sees a map and does not build another, even if a face was passed over.
    m_normalisationCubeMap = cube;
}

}  // namespace QN50

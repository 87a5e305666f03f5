// SPDX-License-Identifier: MIT
// Targets of the GL device: framebuffers, scenes, clears, presenting, read-back and the cursor.
#include <algorithm>
#include <vector>

#include "shim/gfx/gl/gl_device.h"
#include "shim/display/window_size.h"
#include "shim/gfx/present_rect.h"
#include "shim/log/log.h"

namespace shim::gfx {

namespace {

// Directs the GL device's output: binds the render target, clears it, brackets scenes, shows
// frames and reads pixels back. BindTarget chooses between the window's framebuffer and one built
// from textures, whose rows run in opposite directions, and the clearing code follows that choice.
// Work can be put off twice over: calls may be held in a record until Present or a read-back needs
// them, and a clear of the whole depth buffer waits in the depth surface. Entry points such as
// Clear and Present open a TGlScope first and refuse a foreign thread.
TGfxRect Intersect(const TGfxRect& a, const TGfxRect& b) {
    TGfxRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet become empty instead of inside out: 0..10 against 20..30 gives
    // left 20 and right 10, and right is raised to 20.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace

// Binds the framebuffer for the current render target and depth surface, and describes it in
// bound. On failure bound may be partly filled, so callers must check the result before they use
// it.
HRESULT TGlDevice::BindTarget(TGlTarget* bound) {
    TGlSurfaceBase* target = Ours(m_renderTarget.get());
    if (target == nullptr) return D3DERR_INVALIDCALL;
    TGlSurfaceBase* depthSurface = Ours(m_depth.get());
    const TGfxSurfaceDesc desc = target->Describe();
    bound->width = desc.Width;
    bound->height = desc.Height;
    bound->bottomUp = false;
    if (target == m_backBuffer.get()) {
        // BeginUse comes before InWindow is asked, as the answer decides which of the two paths
        // below is taken.
        const HRESULT hr = m_backBuffer->BeginUse();
        if (Failed(hr)) return hr;
        if (m_backBuffer->InWindow()) {
            auto* depth = dynamic_cast<TGlDepthSurface*>(depthSurface);
            // The window's framebuffer has its own depth buffer and cannot take another as an
            // attachment, so depth counts only if the bound surface stands for that one.
            bound->depth = depth != nullptr && depth->IsWindowDepth();
            bound->depthSurface = bound->depth ? depth : nullptr;
            if (depthSurface != nullptr && !bound->depth)
                WarnOnce("the window's back buffer draws with its own depth buffer only; another is ignored");
            bound->bottomUp = true;
            m_shared->cache.BindFramebuffer(0, 0);
            // Window rows run bottom up. Turning the clip origin over puts the top of the picture
            // at the top of the window without changing the vertices.
            m_shared->cache.ClipOrigin(GL_UPPER_LEFT);
            return D3D_OK;
        }
    }
    // What the texture holds changes with what is drawn into it.
    uint32_t face = 0, level = 0;
    if (TGlTextureCore* core = target->PixelTexture(&face, &level)) core->ContentChanged();
    TGlAttachment depth;
    if (depthSurface != nullptr) depth = depthSurface->Attachment();
    const GLuint fbo = m_shared->Framebuffer(target->Attachment(), depth);
    // Zero is the window's own framebuffer in GL, so binding it here would send the drawing to the
    // wrong place.
    if (fbo == 0) return D3DERR_INVALIDCALL;
    m_shared->cache.BindFramebuffer(fbo, fbo);
    // The clip origin stays as last set, so each path sets its own; otherwise a texture drawn
    // after the window would come out upside down.
    m_shared->cache.ClipOrigin(GL_LOWER_LEFT);
    bound->depth = depth.kind != TGlAttachment::Kind::None;
    // Any attached depth can be tested against, but only a TGlDepthSurface can carry a pending
    // clear. For other kinds this is null and clears are carried out at once.
    bound->depthSurface = bound->depth ? dynamic_cast<TGlDepthSurface*>(depthSurface) : nullptr;
    return D3D_OK;
}

// Carries out a depth or stencil clear that CarryOutClear put off. The target must be the one
// BindTarget has just bound, as the clear goes to the current framebuffer.
void TGlDevice::ClearPendingDepth(const TGlTarget& target) {
    if (target.depthSurface == nullptr) return;
    TGlDepthSurface::TPendingClear& pending = target.depthSurface->PendingClear(target.bottomUp);
    if (pending.bits == 0) return;
    const TGlApi& gl = m_shared->gl;
    TGlStateCache& cache = m_shared->cache;
    // The pending clear covers the whole buffer, and GL would cut it to the scissor box.
    cache.Enable(TGlCap::ScissorTest, false);
    if (pending.bits & GL_DEPTH_BUFFER_BIT) {
        // GL's write masks apply to clears too: with depth writes off, the clear would leave the
        // buffer as it was.
        cache.DepthMask(true);
        gl.ClearDepth(pending.depth);
    }
    if (pending.bits & GL_STENCIL_BUFFER_BIT) {
        gl.StencilMask(0xFFFFFFFFu);
        gl.ClearStencil(static_cast<GLint>(pending.stencil));
    }
    gl.Clear(pending.bits);
    // Only the bits mark a clear as waiting; the old depth and stencil values may stay, since they
    // are not read without their bit.
    pending.bits = 0;
}

// Averages the samples of a multisampled back buffer into its plain texture, and does nothing for
// one without samples.
void TGlDevice::Resolve(TGlBackBuffer& backBuffer) {
    if (!backBuffer.Multisampled()) return;
    const GLuint from = m_shared->Framebuffer(backBuffer.Attachment(), {});
    const GLuint to = m_shared->Framebuffer(backBuffer.ResolvedAttachment(), {});
    if (from == 0 || to == 0) return;
    const TGfxSurfaceDesc desc = backBuffer.Describe();
    // The first argument is the framebuffer drawn to, the second the one read from.
    m_shared->cache.BindFramebuffer(to, from);
    m_shared->cache.Enable(TGlCap::ScissorTest, false);
    const auto w = static_cast<GLint>(desc.Width), h = static_cast<GLint>(desc.Height);
    // Both rectangles are the same size because GL does not let a multisampled blit scale in
    // general; Present does the scaling in a second blit.
    m_shared->gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

HRESULT TGlDevice::BeginScene() {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign()) return D3DERR_INVALIDCALL;
    if (m_lost) return D3DERR_DEVICELOST;
    // Scenes do not nest: a second begin without an end is refused and leaves the first one open.
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT TGlDevice::EndScene() {
    TGlScope scope(*m_shared);
    // A lost device is not turned away here, so a scene that was open when the device was lost can
    // still be closed.
    if (!scope.Usable() || scope.Foreign() || !m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    // A scene drawn into a texture is finished, not just flushed: another thread may read what it drew
    // (a render target's read-back on the loader), and GL promises that only for completed work. The
    // back buffer is read on this thread alone, where GL orders the reads after the drawing by itself;
    // waiting for it here would only keep the next frame from overlapping this one.
    if (m_renderTarget != m_backBuffer) m_shared->gl.Finish();
    return D3D_OK;
}

HRESULT TGlDevice::Clear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color, float z,
                         uint32_t stencil) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign()) return D3DERR_INVALIDCALL;
    // A count and a pointer go together: rectangles without a count, or a count without
    // rectangles, is refused.
    if ((rectCount > 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && !m_depth) return D3DERR_INVALIDCALL;
    // Clearing on a lost device succeeds and does nothing; the loss is reported by BeginScene and
    // Present instead.
    if (m_lost) return D3D_OK;
    const TGlRecordedCall call{.kind = TGlRecordedCall::TKind::Clear,
                               .rectCount = rectCount,
                               .flags = flags,
                               .stencil = stencil,
                               .color = color,
                               .z = z};
    // Only a frame that starts by clearing the whole picture can be left undrawn: nothing an earlier
    // frame drew shows through it.
    const bool mayHold = m_renderTarget == m_backBuffer &&
                         (!m_record.calls.empty() || ClearsWholeBackBuffer(rectCount, flags));
    // A held call reports success before GL has seen it. It is not carried out on this path, so
    // the argument checks have to come before this point.
    if (RecordCall(call, rects, static_cast<size_t>(rectCount) * sizeof(TGfxRect), nullptr, 0, mayHold)) {
        return D3D_OK;
    }
    const HRESULT hr = CarryOutClear(rectCount, rects, flags, color, z, stencil);
    if (Failed(hr)) CallFailed();
    return hr;
}

// Being asked for no rectangles is not enough, as the viewport and scissor still limit a clear. On
// an 800x600 back buffer a viewport of 800x600 qualifies, while one of 800x500 does not.
bool TGlDevice::ClearsWholeBackBuffer(uint32_t rectCount, uint32_t flags) const {
    if (rectCount != 0 || (flags & D3DCLEAR_TARGET) == 0 || !m_backBuffer) return false;
    const TGfxSurfaceDesc desc = m_backBuffer->Describe();
    const TGfxRect whole{0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
    return ClearArea(whole.right, whole.bottom) == whole;
}

// Finds the part of a surface that a clear may touch. A viewport from 100 with width 800 on a
// surface 640 wide spans 100..900 and is cut to 100..640.
TGfxRect TGlDevice::ClearArea(int32_t width, int32_t height) const {
    const TGfxViewport& vp = m_state.viewport;
    TGfxRect area{static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                  static_cast<int32_t>(vp.X + vp.Width), static_cast<int32_t>(vp.Y + vp.Height)};
    if (m_state.RenderState(D3DRS_SCISSORTESTENABLE)) area = Intersect(area, m_state.scissor);
    return Intersect(area, TGfxRect{0, 0, width, height});
}

HRESULT TGlDevice::CarryOutClear(uint32_t rectCount, const TGfxRect* rects, uint32_t flags, TGfxColor color,
                                 float z, uint32_t stencil) {
    TGlTarget target;
    HRESULT hr = BindTarget(&target);
    if (Failed(hr)) return hr;
    const auto width = static_cast<int32_t>(target.width), height = static_cast<int32_t>(target.height);

    const TGfxRect area = ClearArea(width, height);

    const TGlApi& gl = m_shared->gl;
    TGlStateCache& cache = m_shared->cache;
    GLbitfield bits = 0;
    // A clear of the whole depth buffer waits for the first draw that uses depth; a clear of part of it
    // needs the one before it done first.
    const GLbitfield depthBits = (flags & D3DCLEAR_ZBUFFER ? GL_DEPTH_BUFFER_BIT : 0) |
                                 (flags & D3DCLEAR_STENCIL ? GL_STENCIL_BUFFER_BIT : 0);
    bool deferDepth = false;
    if (depthBits != 0 && target.depthSurface != nullptr) {
        const TGfxSurfaceDesc depthDesc = target.depthSurface->Describe();
        // The depth surface must match the target in size: if it were larger, clearing the
        // target's area would leave its remainder alone, whereas the deferred clear would wipe it
        // all.
        deferDepth = rectCount == 0 && area.left == 0 && area.top == 0 && area.right == width &&
                     area.bottom == height && depthDesc.Width == target.width &&
                     depthDesc.Height == target.height;
        if (deferDepth) {
            TGlDepthSurface::TPendingClear& pending = target.depthSurface->PendingClear(target.bottomUp);
            // Successive clears merge: depth to 1.0 followed by stencil to 0 leaves both bits set
            // and ends in one GL clear. If the same part is cleared twice, the later value wins.
            pending.bits |= depthBits;
            if (flags & D3DCLEAR_ZBUFFER) pending.depth = z;
            if (flags & D3DCLEAR_STENCIL) pending.stencil = stencil;
        } else {
            // Were the older clear left waiting, it would run after this partial one and wipe out
            // its result.
            ClearPendingDepth(target);
        }
    }
    if (flags & D3DCLEAR_TARGET) {
        bits |= GL_COLOR_BUFFER_BIT;
        cache.ColorMaskAll();
        // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF4000 gives
        // red 1.0, green about 0.25, blue 0 and alpha about 0.5.
        gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                      (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
    }
    // Reached for a partial clear, or for a depth attachment that cannot defer. If the target has
    // no usable depth, this part of the request is dropped without an error.
    if ((flags & D3DCLEAR_ZBUFFER) && target.depth && !deferDepth) {
        bits |= GL_DEPTH_BUFFER_BIT;
        cache.DepthMask(true);
        gl.ClearDepth(z);
    }
    if ((flags & D3DCLEAR_STENCIL) && target.depth && !deferDepth) {
        bits |= GL_STENCIL_BUFFER_BIT;
        gl.StencilMask(0xFFFFFFFFu);
        gl.ClearStencil(static_cast<GLint>(stencil));
    }
    // A depth clear that was put off leaves nothing to do now, and the scissor state is not
    // touched.
    if (bits == 0) return D3D_OK;
    // GL clears what the scissor box lets through; the viewport does not limit it as it does here.
    cache.Enable(TGlCap::ScissorTest, true);
    // Without rectangles the loop runs once, over the whole permitted area.
    const uint32_t count = rectCount == 0 ? 1 : rectCount;
    for (uint32_t i = 0; i < count; ++i) {
        const TGfxRect r = rectCount == 0 ? area : Intersect(area, rects[i]);
        // A rectangle wholly outside the area comes back empty from Intersect and is skipped.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // The scissor box counts rows from GL's origin whatever the clip origin is, so GlY
        // converts the top row for the target at hand.
        cache.Scissor(r.left, target.GlY(r.top, r.bottom - r.top), r.right - r.left, r.bottom - r.top);
        gl.Clear(bits);
    }
    return D3D_OK;
}

// Shows the finished frame, or leaves the window alone if the frame repeats the one before. A
// scene still open is an error.
HRESULT TGlDevice::Present() {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign() || m_inScene || !m_backBuffer) return D3DERR_INVALIDCALL;
    if (m_lost) return D3DERR_DEVICELOST;
    const bool matched =
        m_repeat == TRepeat::Matching && m_held == m_record.calls.size() && m_held == m_previous.calls.size();
    // The frame counts as a repeat only if all its calls were held and the previous frame had as
    // many. With 40 held out of 40 but 41 before, it is merely the start of the old frame and must
    // be drawn.
    if (matched && KeepShownFrame()) {
        ++m_repeatedFrames;
        FinishFrame(true);
        return D3D_OK;
    }
    // From here on the frame is really shown, so the calls held back so far have to reach GL
    // first.
    CarryOutHeld();
    // A frame drawn in the window is there already; one drawn into the texture is scaled into it.
    if (m_backBuffer->InTexture()) {
        // The blit below reads the resolved image, so the samples must be brought together before
        // it.
        Resolve(*m_backBuffer);
        const GLuint source = m_shared->Framebuffer(m_backBuffer->ResolvedAttachment(), {});
        if (source == 0) return D3DERR_INVALIDCALL;
        int windowWidth = 0, windowHeight = 0;
        m_shared->WindowFramebufferSize(&windowWidth, &windowHeight);
        const TGfxSurfaceDesc desc = m_backBuffer->Describe();
        const TPresentRect rect = ComputePresentRect(
            desc.Width, desc.Height, static_cast<uint32_t>(windowWidth), static_cast<uint32_t>(windowHeight));
        const TGlApi& gl = m_shared->gl;
        TGlStateCache& cache = m_shared->cache;
        cache.BindFramebuffer(0, source);
        // The scissor box would cut both the black clear and the blit.
        cache.Enable(TGlCap::ScissorTest, false);
        // Bars around a picture that does not fill the window are black.
        if (rect.target.left > 0 || rect.target.top > 0 || rect.target.right < windowWidth ||
            rect.target.bottom < windowHeight) {
            cache.ColorMaskAll();
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        // The window's rows run bottom up; the back buffer's top row goes to the top of the window.
        const GLenum filter = rect.scale == 1.0 ? GL_NEAREST : GL_LINEAR;
        // The target's first y is the larger one, which turns the picture over. In a window 720
        // high with the picture from 60 to 660, the blit runs from 660 down to 60. Smoothing is
        // used only when the scale is not 1.
        gl.BlitFramebuffer(0, 0, static_cast<GLint>(desc.Width), static_cast<GLint>(desc.Height),
                           rect.target.left, windowHeight - rect.target.top, rect.target.right,
                           windowHeight - rect.target.bottom, GL_COLOR_BUFFER_BIT, filter);
    }
    // Called before the swap so that the fence and flush cover all of this frame's drawing.
    HandOnFrame();
    SDL_GL_SwapWindow(m_shared->window);
    m_backBuffer->EndFrame();
    // Remembers the window size that goes with the picture now on screen.
    m_shared->WindowFramebufferSize(&m_shownWidth, &m_shownHeight);
    FinishFrame(matched);
    return D3D_OK;
}

// Limits how many frames can be queued. The fences form a ring, and each frame waits for the one
// whose slot it is about to take: with two slots, the third frame waits for the first.
void TGlDevice::HandOnFrame() {
    const TGlApi& gl = m_shared->gl;
    // Flushed here: a swap that shows nothing (an offscreen surface's) hands nothing on, and frames
    // would pile up unstarted.
    GLsync fence = gl.FenceSync != nullptr ? gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    gl.Flush();
    // Frames drawn ahead of the screen hold their memory and show the player's input late: a driver
    // that lets them queue without bound (a software rasteriser falling behind) would be one second and
    // hundreds of megabytes behind.
    GLsync& oldest = m_frameFences[m_nextFence];
    // Empty until the ring has gone round once, and always empty when the context has no sync
    // objects.
    if (oldest != nullptr) {
        constexpr GLuint64 kWaitStep = 100'000'000;  // nanoseconds
        // Waits in steps of 100 ms for as long as GL reports a timeout. A failed wait also ends
        // the loop, so an error cannot hang it. No flush flag is needed, because each fence was
        // flushed when it was made.
        while (gl.ClientWaitSync(oldest, 0, kWaitStep) == GL_TIMEOUT_EXPIRED) {
        }
        gl.DeleteSync(oldest);
    }
    // This is a reference to the slot, so the new fence replaces the deleted one in the ring.
    oldest = fence;
    m_nextFence = (m_nextFence + 1) % kFramesInFlight;
}

// Deletes the fences without waiting for them. Clearing the slots matters, because HandOnFrame
// would otherwise wait on a deleted fence.
void TGlDevice::DropFrameFences() {
    for (GLsync& fence : m_frameFences) {
        if (fence != nullptr) m_shared->gl.DeleteSync(fence);
        fence = nullptr;
    }
    m_nextFence = 0;
}

// Copies a render target into a surface with system memory of the same size. A foreign thread may
// do this for a texture target but not for the back buffer.
HRESULT TGlDevice::GetRenderTargetData(std::shared_ptr<IGfxSurface> renderTarget,
                                       std::shared_ptr<IGfxSurface> destination) {
    TGlScope scope(*m_shared);
    TGlSurfaceBase* source = Ours(renderTarget.get());
    TGlSurfaceBase* target = Ours(destination.get());
    if (!scope.Usable() || source == nullptr || target == nullptr) return D3DERR_INVALIDCALL;
    const TGfxSurfaceDesc from = source->Describe();
    const TGfxSurfaceDesc to = target->Describe();
    uint8_t* pixels = target->SystemPixels();
    // The pixels are written straight into the destination's memory, so it must not be locked,
    // must match in size and must hold four bytes a pixel.
    if ((from.Usage & D3DUSAGE_RENDERTARGET) == 0 || pixels == nullptr || target->IsLocked() ||
        from.Width != to.Width || from.Height != to.Height || BytesPerPixel(to.Format) != 4) {
        return D3DERR_INVALIDCALL;
    }
    if (m_lost) return D3DERR_DEVICELOST;
    // Calls still held in the record belong to the picture being read, so they have to be drawn
    // first.
    CarryOutHeld();
    if (auto* backBuffer = dynamic_cast<TGlBackBuffer*>(source)) {
        // The back buffer's scenes are not finished for other threads (see EndScene), and the window and
        // the resolving framebuffers belong to the main context.
        if (scope.Foreign()) return D3DERR_INVALIDCALL;
        const HRESULT hr = backBuffer->BeginUse();
        if (Failed(hr)) return hr;
        if (backBuffer->InWindow()) {
            // A back buffer drawn in the window has no texture to read from, so its pixels come
            // from the window's framebuffer.
            m_shared->ReadWindow(from.Width, from.Height, pixels);
            return D3D_OK;
        }
        Resolve(*backBuffer);
    }
    uint32_t face = 0, level = 0;
    TGlTextureCore* core = source->PixelTexture(&face, &level);
    if (core == nullptr) return D3DERR_INVALIDCALL;
    return core->ReadLevel(face, level, pixels);
}

// Makes an SDL cursor from a 32-bit surface. The old cursor stays in use if any step fails.
HRESULT TGlDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY,
                                       std::shared_ptr<IGfxSurface> image) {
    TGlScope scope(*m_shared);
    TGlSurfaceBase* surface = Ours(image.get());
    if (!scope.Usable() || scope.Foreign() || surface == nullptr) return D3DERR_INVALIDCALL;
    const TGfxSurfaceDesc desc = surface->Describe();
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    // The hot spot must lie on the image: for a width of 32, the values 0 to 31 are allowed.
    if (hotSpotX >= desc.Width || hotSpotY >= desc.Height) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels(static_cast<size_t>(desc.Width) * desc.Height * 4);
    TGfxLockedRect locked;
    if (Succeeded(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (uint32_t y = 0; y < desc.Height; ++y) {
            // Rows are copied one at a time because the locked pitch may be wider than the
            // picture, while the buffer is tightly packed.
            std::copy_n(static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        desc.Width * 4, pixels.data() + static_cast<size_t>(y) * desc.Width * 4);
        }
        image->UnlockRect();
    } else {
        uint32_t face = 0, level = 0;
        TGlTextureCore* core = surface->PixelTexture(&face, &level);
        // A surface that cannot be locked may still have a texture behind it, so its pixels are
        // read back from GL.
        if (core == nullptr || Failed(core->ReadLevel(face, level, pixels.data()))) return D3DERR_INVALIDCALL;
    }
    if (desc.Format == D3DFMT_X8R8G8B8) {
        // The fourth byte of X8R8G8B8 has no defined content. Read as alpha it could make the
        // cursor invisible, so it is set to opaque.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
    }
    // The SDL surface borrows the vector's memory instead of copying it, so the vector must
    // outlive the surface.
    SDL_Surface* sdlSurface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(desc.Width), static_cast<int>(desc.Height), 32,
        static_cast<int>(desc.Width * 4), SDL_PIXELFORMAT_ARGB8888);
    if (sdlSurface == nullptr) return E_OUTOFMEMORY;
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(sdlSurface, static_cast<int>(hotSpotX), static_cast<int>(hotSpotY));
    SDL_FreeSurface(sdlSurface);
    if (cursor == nullptr) {
        WarnOnce(std::string("colour cursors are not available here: ") + SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    // The new cursor is put in place before the old one is freed, so SDL is never left showing a
    // freed cursor.
    SDL_SetCursor(cursor);
    if (m_cursor != nullptr) SDL_FreeCursor(m_cursor);
    m_cursor = cursor;
    return D3D_OK;
}

// Moves the pointer to a position given in back-buffer pixels, using the same placement rectangle
// as Present so that it lands on the matching point of the scaled picture.
void TGlDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign() || !m_backBuffer) return;
    int drawableWidth = 0, drawableHeight = 0, windowWidth = 0, windowHeight = 0;
    display::WindowPixelSize(m_shared->window, &drawableWidth, &drawableHeight);
    display::WindowPointSize(m_shared->window, &windowWidth, &windowHeight);
    // Guards the divisions below against a window that has no area.
    if (drawableWidth <= 0 || drawableHeight <= 0) return;
    const TGfxSurfaceDesc desc = m_backBuffer->Describe();
    const TPresentRect rect = ComputePresentRect(
        desc.Width, desc.Height, static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight));
    int32_t px = 0, py = 0;
    BackBufferToWindow(rect, x, y, &px, &py);
    // Drawable pixels and window coordinates differ on high-density displays.
    SDL_WarpMouseInWindow(m_shared->window, px * windowWidth / drawableWidth,
                          py * windowHeight / drawableHeight);
}

// Returns the earlier setting, not the new one. No GL is involved, so the lock alone is enough and
// no TGlScope is opened.
bool TGlDevice::ShowCursor(bool show) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const bool previous = m_cursorShown;
    m_cursorShown = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

}  // namespace shim::gfx

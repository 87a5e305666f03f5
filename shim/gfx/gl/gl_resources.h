// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shim/gfx/gl/gl_context.h"
#include "shim/gfx/resources.h"

namespace shim::gfx {

// What a framebuffer attaches for a surface used as a target.
struct TGlAttachment {
    enum class Kind { None, Texture, Renderbuffer } kind = Kind::None;
    GLenum target = 0;  // texture target (2-D or a cube face) for textures
    GLuint name = 0;
    GLint level = 0;
    uint64_t serial = 0;
    bool stencil = false;  // depth renderbuffer with a stencil part
};

// GL storage of a texture format; false for formats the GL device does not keep on the GPU.
bool GlTextureFormat(TGfxFormat format, GLint* internalFormat);

// Zeroed pixel memory from calloc, so that a large block comes from the system already cleared instead
// of being cleared by hand just before it is written over.
class TGlPixelBuffer {
public:
    // Makes the buffer `size` bytes; *fresh says whether it was allocated anew (and so holds zeros) or
    // kept with its old contents. False when the memory is not there.
    bool Ensure(size_t size, bool* fresh = nullptr);
    void Release();
    uint8_t* Data() const { return m_bytes.get(); }
    size_t Size() const { return m_size; }

private:
    struct TFree {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t, TFree> m_bytes;
    size_t m_size = 0;
};

// The pixels of a texture: faces x visible levels, on the device or (system memory) in system copies.
// - A system-memory texture keeps its pixels in its copies only.
// - A managed texture keeps them on the device only: it outlives a reset or loss, as the device keeps it.
//   A lock works on a buffer filled from the device; a level locked a second time keeps its buffer as a
//   copy of the device level, so that a texture locked again and again (an atlas page) is not read back
//   each time, while one written once (an image) keeps no second copy of its pixels.
// - A default-pool texture (render target, dynamic) is lost with the device; a dynamic one keeps its
//   lock buffer and fills it from the device at every lock that does not discard.
// New device storage reads as cleared. It is cleared only when something reads a level before the level
// has been written whole (a draw, a read-back, a lock of part of it, drawing into it as a target), never
// when the first thing done with it is a lock that writes it all, as an image upload does.
// The caller holds a TGlScope around every call.
class TGlTextureCore final : public TGlVolatile {
public:
    TGlTextureCore(std::shared_ptr<TGlShared> shared, uint32_t faces, uint32_t width, uint32_t height,
                   uint32_t levels, uint32_t usage, TGfxFormat format, TGfxPool pool);
    ~TGlTextureCore() override;

    HRESULT Create();
    // New default-pool storage is taken as it is, not as cleared, when this is called before Create: for
    // storage that is always drawn over before it is read (the back buffer, cleared at the start of every
    // frame).
    void LeaveUncleared() { m_clearOnCreate = false; }
    HRESULT Desc(uint32_t level, TGfxSurfaceDesc* desc) const;
    HRESULT Lock(uint32_t face, uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags);
    HRESULT Unlock(uint32_t face, uint32_t level);
    // Whole level in the device format, top row first, rows of width x 4 bytes.
    HRESULT ReadLevel(uint32_t face, uint32_t level, uint8_t* out);
    HRESULT WriteLevel(uint32_t face, uint32_t level, const uint8_t* in);
    // Clears the device storage of a level (or of every level) that was never written, before the device
    // reads it or draws into it.
    void EnsureCleared(uint32_t face, uint32_t level);
    void EnsureAllCleared() {
        if (m_unwrittenLevels > 0) ClearUnwrittenLevels();
    }

    void Unload() override;
    void Reload() override;

    bool OnDevice() const { return m_pool == D3DPOOL_DEFAULT || m_pool == D3DPOOL_MANAGED; }
    bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsCube() const { return m_faces == 6; }
    GLenum Target() const { return IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    GLenum FaceTarget(uint32_t face) const {
        return IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    }
    GLuint Name() const { return m_name; }
    uint64_t Serial() const { return m_serial; }
    // Changes whenever what the device holds may change (an upload, a clear, drawing into it, a loss),
    // and differs between textures: equal content serials mean the same pixels.
    uint64_t ContentSerial() const { return m_contentSerial; }
    void ContentChanged() { m_contentSerial = m_shared->NewSerial(); }
    uint32_t VisibleLevels() const { return m_visibleLevels; }
    bool HasMipmaps() const { return m_glLevels > 1; }
    TGfxFormat Format() const { return m_format; }
    TGfxPool Pool() const { return m_pool; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint8_t* SystemLevel(uint32_t face, uint32_t level);

    // Filter and address of the texture object, sent only when they change. The texture must be bound
    // on the active unit.
    bool SamplerDiffers(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT) const {
        return m_sampler[0] != minFilter || m_sampler[1] != magFilter || m_sampler[2] != wrapS ||
               m_sampler[3] != wrapT;
    }
    void ApplySampler(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT);
    GLint MagFilter() const { return m_sampler[1]; }

private:
    struct TLevel {
        TGlPixelBuffer data;  // system copy, lock buffer, or a managed level's kept copy
        bool locked = false;
        uint32_t flags = 0;
        TGfxRect rect;
        bool written = false;  // the device level holds pixels put there (or is cleared)
        bool kept = false;     // a managed level's buffer mirrors the device level
        uint32_t locks = 0;
    };
    TLevel* Level(uint32_t face, uint32_t level);
    bool KeepsCopy() const { return !OnDevice(); }
    size_t LevelBytes(uint32_t level) const;
    HRESULT Allocate();
    void ClearUnwrittenLevels();
    // Sends a rectangle of a level's pixels (rows of the level's width) to the device; a rectangle that
    // covers the level makes it written.
    void Upload(uint32_t face, uint32_t level, const TGfxRect& rect, const uint8_t* data);

    std::shared_ptr<TGlShared> m_shared;
    uint32_t m_faces, m_width, m_height, m_usage;
    TGfxFormat m_format;
    TGfxPool m_pool;
    uint32_t m_visibleLevels = 1, m_glLevels = 1;
    GLuint m_name = 0;
    uint64_t m_serial = 0;
    uint64_t m_contentSerial = 0;
    std::vector<TLevel> m_levels;
    uint32_t m_unwrittenLevels = 0;
    GLint m_sampler[4] = {-1, -1, -1, -1};
    bool m_clearOnCreate = true;
};

// A renderbuffer: a depth surface, or the multisampled colour of the back buffer.
class TGlRenderbuffer final : public TGlVolatile {
public:
    TGlRenderbuffer(std::shared_ptr<TGlShared> shared, uint32_t width, uint32_t height, GLenum internalFormat,
                    uint32_t samples);
    ~TGlRenderbuffer() override;
    // The sample count really obtained through *samples.
    HRESULT Create(uint32_t* samples);
    void Unload() override;
    void Reload() override;
    GLuint Name() const { return m_name; }
    uint64_t Serial() const { return m_serial; }

private:
    std::shared_ptr<TGlShared> m_shared;
    uint32_t m_width, m_height;
    GLenum m_internalFormat;
    uint32_t m_samples;
    GLuint m_name = 0;
    uint64_t m_serial = 0;
};

// Every surface of the GL device.
class TGlSurfaceBase : public IGfxSurface {
public:
    virtual TGfxSurfaceDesc Describe() const = 0;
    virtual TGlAttachment Attachment() const { return {}; }
    // The texture level holding the surface's pixels (for reading a render target), or null.
    virtual TGlTextureCore* PixelTexture(uint32_t* /*face*/, uint32_t* /*level*/) { return nullptr; }
    // System-memory pixels of a surface that may receive a read-back, or null.
    virtual uint8_t* SystemPixels() { return nullptr; }
    virtual bool IsLocked() const { return false; }
    virtual const std::shared_ptr<TGlShared>& Shared() const = 0;
};

// A level (and face) of a texture; lives inside its texture object.
class TGlLevelSurface final : public TGlSurfaceBase {
public:
    TGlLevelSurface(std::shared_ptr<TGlShared> shared, TGlTextureCore* core, uint32_t face, uint32_t level)
        : m_shared(std::move(shared)), m_core(core), m_face(face), m_level(level) {}
    HRESULT GetDesc(TGfxSurfaceDesc* desc) override;
    HRESULT LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    TGfxSurfaceDesc Describe() const override;
    TGlAttachment Attachment() const override;
    TGlTextureCore* PixelTexture(uint32_t* face, uint32_t* level) override;
    uint8_t* SystemPixels() override;
    bool IsLocked() const override { return m_locked; }
    const std::shared_ptr<TGlShared>& Shared() const override { return m_shared; }

private:
    std::shared_ptr<TGlShared> m_shared;
    TGlTextureCore* m_core;
    uint32_t m_face, m_level;
    bool m_locked = false;
};

class TGlTexture final : public IGfxTexture, public std::enable_shared_from_this<TGlTexture> {
public:
    TGlTexture(std::shared_ptr<TGlShared> shared, std::unique_ptr<TGlTextureCore> core);
    TGfxResourceType GetType() const override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() const override { return m_core->VisibleLevels(); }
    void PreLoad() override {}
    HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT LockRect(uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    TGlTextureCore& Core() { return *m_core; }

private:
    std::shared_ptr<TGlShared> m_shared;
    std::unique_ptr<TGlTextureCore> m_core;
    std::vector<std::unique_ptr<TGlLevelSurface>> m_surfaces;
};

class TGlCubeTexture final : public IGfxCubeTexture, public std::enable_shared_from_this<TGlCubeTexture> {
public:
    TGlCubeTexture(std::shared_ptr<TGlShared> shared, std::unique_ptr<TGlTextureCore> core);
    TGfxResourceType GetType() const override { return D3DRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() const override { return m_core->VisibleLevels(); }
    void PreLoad() override {}
    HRESULT GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) override;
    HRESULT GetCubeMapSurface(TGfxCubeFace face, uint32_t level,
                              std::shared_ptr<IGfxSurface>* surface) override;
    HRESULT LockRect(TGfxCubeFace face, uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(TGfxCubeFace face, uint32_t level) override;
    TGlTextureCore& Core() { return *m_core; }

private:
    std::shared_ptr<TGlShared> m_shared;
    std::unique_ptr<TGlTextureCore> m_core;
    std::vector<std::unique_ptr<TGlLevelSurface>> m_surfaces;
};

// The texture core behind a texture or cube texture made by this device, or null.
TGlTextureCore* GlTextureCore(IGfxBaseTexture* texture);

// An offscreen plain surface: pixels in system memory only.
class TGlPlainSurface final : public TGlSurfaceBase, public TGlVolatile {
public:
    TGlPlainSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc);
    ~TGlPlainSurface() override;
    HRESULT GetDesc(TGfxSurfaceDesc* desc) override;
    HRESULT LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    TGfxSurfaceDesc Describe() const override { return m_desc; }
    uint8_t* SystemPixels() override { return m_data.data(); }
    bool IsLocked() const override { return m_locked; }
    const std::shared_ptr<TGlShared>& Shared() const override { return m_shared; }
    void Unload() override;
    void Reload() override {}

private:
    std::shared_ptr<TGlShared> m_shared;
    TGfxSurfaceDesc m_desc;
    std::vector<uint8_t> m_data;
    bool m_locked = false;
};

// A depth-stencil surface. The back buffer's own one may be the window's depth buffer while the back
// buffer is drawn in the window; a render target that borrows it gets a renderbuffer of the same size and
// format, made the first time it is needed.
class TGlDepthSurface final : public TGlSurfaceBase {
public:
    TGlDepthSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc,
                    std::unique_ptr<TGlRenderbuffer> buffer);
    // The depth surface that stands for the window's depth buffer.
    TGlDepthSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc);
    HRESULT GetDesc(TGfxSurfaceDesc* desc) override;
    HRESULT LockRect(TGfxLockedRect*, const TGfxRect*, uint32_t) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }
    TGfxSurfaceDesc Describe() const override { return m_desc; }
    // For a framebuffer object (makes the window surface's renderbuffer when it has none yet).
    TGlAttachment Attachment() const override;
    const std::shared_ptr<TGlShared>& Shared() const override { return m_shared; }
    bool IsWindowDepth() const { return m_window; }

    // A clear of the whole buffer kept until a draw tests or writes depth: a frame that never does (every
    // 2-D frame) never pays for it, and nothing else can tell. One for the renderbuffer, one for the
    // window's depth buffer.
    struct TPendingClear {
        GLbitfield bits = 0;  // GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT
        float depth = 1.0f;
        uint32_t stencil = 0;
    };
    TPendingClear& PendingClear(bool window) { return m_pending[window ? 1 : 0]; }

private:
    std::shared_ptr<TGlShared> m_shared;
    TGfxSurfaceDesc m_desc;
    bool m_window = false;
    mutable std::unique_ptr<TGlRenderbuffer> m_buffer;
    TPendingClear m_pending[2];
};

// GL storage of a depth format (false for formats the device does not make).
bool GlDepthFormat(TGfxFormat format, GLenum* internalFormat, bool* stencil);

// The back buffer. Each frame is drawn straight into the window's own framebuffer when the window can
// hold it (the back buffer's size, single-sampled, the same colour, depth and stencil layout); otherwise
// into a render-target texture, through a multisampled renderbuffer when the device multisamples, which
// Present scales into the window. Which of the two a frame uses is settled by its first use and holds
// until Present. The texture is made when a frame or a lock first needs it.
class TGlBackBuffer final : public TGlSurfaceBase {
public:
    TGlBackBuffer(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc, bool lockable,
                  bool windowCapable, std::unique_ptr<TGlRenderbuffer> multisampled);
    HRESULT GetDesc(TGfxSurfaceDesc* desc) override;
    HRESULT LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    TGfxSurfaceDesc Describe() const override { return m_desc; }
    // The texture's (or the multisampled renderbuffer's); none while the frame is in the window.
    TGlAttachment Attachment() const override;
    TGlTextureCore* PixelTexture(uint32_t* face, uint32_t* level) override;
    bool IsLocked() const override { return m_locked; }
    const std::shared_ptr<TGlShared>& Shared() const override { return m_shared; }
    bool Multisampled() const { return m_multisampled != nullptr; }
    // Attachment of the resolved texture (the same as Attachment without multisampling).
    TGlAttachment ResolvedAttachment() const;

    // Owning thread: settles where the current frame is drawn, making the texture when it is needed.
    HRESULT BeginUse();
    bool InWindow() const { return m_frame == TFrame::Window; }
    bool InTexture() const { return m_frame == TFrame::Texture; }
    // After Present: the next frame is settled anew.
    void EndFrame() { m_frame = TFrame::Unsettled; }
    // Makes the texture now (a back buffer that can never be in the window makes it with the device).
    HRESULT MakeTexture();

private:
    enum class TFrame { Unsettled, Window, Texture };

    std::shared_ptr<TGlShared> m_shared;
    TGfxSurfaceDesc m_desc;
    bool m_lockable;
    bool m_windowCapable;
    TFrame m_frame = TFrame::Unsettled;
    std::unique_ptr<TGlTextureCore> m_color;
    std::unique_ptr<TGlRenderbuffer> m_multisampled;
    std::vector<uint8_t> m_lockData;
    uint32_t m_lockFlags = 0;
    TGfxRect m_lockRect;
    bool m_locked = false;
    bool m_lockedInWindow = false;
};

}  // namespace shim::gfx

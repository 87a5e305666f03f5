// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shim/log/log.h"

namespace shim::gfx {

namespace {

bool ValidRect(const TGfxRect& rect, uint32_t width, uint32_t height) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<uint32_t>(rect.right) <= width && static_cast<uint32_t>(rect.bottom) <= height;
}

}  // namespace

bool GlTextureFormat(TGfxFormat format, GLint* internalFormat) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            *internalFormat = GL_RGBA8;
            return true;
        // Opaque textures are stored without alpha so that sampling reads alpha 1 whatever the fourth
        // byte of an uploaded pixel holds.
        case D3DFMT_X8R8G8B8:
            *internalFormat = GL_RGB8;
            return true;
        default:
            return false;
    }
}

bool GlDepthFormat(TGfxFormat format, GLenum* internalFormat, bool* stencil) {
    *stencil = false;
    switch (format) {
        case D3DFMT_D16:
            *internalFormat = GL_DEPTH_COMPONENT16;
            return true;
        case D3DFMT_D24X8:
            *internalFormat = GL_DEPTH_COMPONENT24;
            return true;
        case D3DFMT_D32:
            *internalFormat = GL_DEPTH_COMPONENT32;
            return true;
        case D3DFMT_D24S8:
            *internalFormat = GL_DEPTH24_STENCIL8;
            *stencil = true;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// TGlPixelBuffer

void TGlPixelBuffer::TFree::operator()(uint8_t* bytes) const {
    std::free(bytes);
}

bool TGlPixelBuffer::Ensure(size_t size, bool* fresh) {
    if (fresh) *fresh = false;
    if (m_bytes && m_size == size) return true;
    Release();
    if (size == 0) return true;
    m_bytes.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!m_bytes) return false;
    m_size = size;
    if (fresh) *fresh = true;
    return true;
}

void TGlPixelBuffer::Release() {
    m_bytes.reset();
    m_size = 0;
}

// ---------------------------------------------------------------------------------------------------
// TGlTextureCore

TGlTextureCore::TGlTextureCore(std::shared_ptr<TGlShared> shared, uint32_t faces, uint32_t width,
                               uint32_t height, uint32_t levels, uint32_t usage, TGfxFormat format,
                               TGfxPool pool)
    : m_shared(std::move(shared)),
      m_faces(faces),
      m_width(width),
      m_height(height),
      m_usage(usage),
      m_format(format),
      m_pool(pool) {
    const uint32_t chain = MipChainLength(width, height);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        m_visibleLevels = 1;
        m_glLevels = chain;
    } else {
        m_visibleLevels = levels == 0 ? chain : std::min(levels, chain);
        m_glLevels = m_visibleLevels;
    }
    m_levels.resize(static_cast<size_t>(m_faces) * m_visibleLevels);
    if (KeepsCopy()) {
        for (uint32_t face = 0; face < m_faces; ++face) {
            for (uint32_t level = 0; level < m_visibleLevels; ++level) {
                Level(face, level)->data.Ensure(LevelBytes(level));
            }
        }
    }
    // Managed textures stay with the device through a reset.
    if (m_pool == D3DPOOL_DEFAULT) m_shared->Register(this);
}

TGlTextureCore::~TGlTextureCore() {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (m_pool == D3DPOOL_DEFAULT) m_shared->Unregister(this);
    if (m_name != 0) m_shared->DeleteTexture(m_name, m_serial);
}

uint32_t TGlTextureCore::LevelWidth(uint32_t level) const {
    return std::max(1u, m_width >> level);
}
uint32_t TGlTextureCore::LevelHeight(uint32_t level) const {
    return std::max(1u, m_height >> level);
}

size_t TGlTextureCore::LevelBytes(uint32_t level) const {
    return static_cast<size_t>(LevelWidth(level)) * LevelHeight(level) * BytesPerPixel(m_format);
}

TGlTextureCore::TLevel* TGlTextureCore::Level(uint32_t face, uint32_t level) {
    if (face >= m_faces || level >= m_visibleLevels) return nullptr;
    return &m_levels[static_cast<size_t>(face) * m_visibleLevels + level];
}

uint8_t* TGlTextureCore::SystemLevel(uint32_t face, uint32_t level) {
    TLevel* entry = Level(face, level);
    return entry != nullptr && KeepsCopy() ? entry->data.Data() : nullptr;
}

HRESULT TGlTextureCore::Create() {
    if (!OnDevice()) return D3D_OK;
    return Allocate();
}

HRESULT TGlTextureCore::Allocate() {
    const TGlApi& gl = m_shared->gl;
    GLint internalFormat = 0;
    if (!GlTextureFormat(m_format, &internalFormat)) return D3DERR_INVALIDCALL;
    DrainGlErrors(gl);
    gl.GenTextures(1, &m_name);
    m_serial = m_shared->NewSerial();
    ContentChanged();
    m_sampler[0] = m_sampler[1] = m_sampler[2] = m_sampler[3] = -1;
    m_shared->BindForEdit(Target(), m_name);
    gl.TexParameteri(Target(), GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_glLevels - 1));
    // Storage only: what it will hold is sent when it is written, or cleared when it is read first.
    for (uint32_t face = 0; face < m_faces; ++face) {
        for (uint32_t level = 0; level < m_glLevels; ++level) {
            gl.TexImage2D(FaceTarget(face), static_cast<GLint>(level), internalFormat,
                          static_cast<GLsizei>(LevelWidth(level)), static_cast<GLsizei>(LevelHeight(level)),
                          0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    if (DrainGlErrors(gl)) {
        m_shared->DeleteTexture(m_name, m_serial);
        m_name = 0;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    m_unwrittenLevels = 0;
    for (TLevel& entry : m_levels) {
        entry.written = !m_clearOnCreate;
        entry.kept = false;
        if (!entry.written) ++m_unwrittenLevels;
    }
    return D3D_OK;
}

void TGlTextureCore::EnsureCleared(uint32_t face, uint32_t level) {
    TLevel* entry = Level(face, level);
    if (entry == nullptr || entry->written || !OnDevice() || m_name == 0) return;
    TGlPixelBuffer zeros;
    if (!zeros.Ensure(LevelBytes(level))) return;
    Upload(face, level,
           TGfxRect{0, 0, static_cast<int32_t>(LevelWidth(level)), static_cast<int32_t>(LevelHeight(level))},
           zeros.Data());
}

void TGlTextureCore::ClearUnwrittenLevels() {
    for (uint32_t face = 0; face < m_faces; ++face) {
        for (uint32_t level = 0; level < m_visibleLevels; ++level) EnsureCleared(face, level);
    }
}

void TGlTextureCore::Unload() {
    if (m_name != 0) m_shared->DeleteTexture(m_name, m_serial);
    m_name = 0;
    ContentChanged();
}

void TGlTextureCore::Reload() {
    if (m_name == 0 && Allocate() != D3D_OK) {
        Log("GL: a %ux%u texture could not be made again after the reset", m_width, m_height);
    }
}

HRESULT TGlTextureCore::Desc(uint32_t level, TGfxSurfaceDesc* desc) const {
    if (desc == nullptr || level >= m_visibleLevels) return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = LevelWidth(level);
    desc->Height = LevelHeight(level);
    return D3D_OK;
}

HRESULT TGlTextureCore::Lock(uint32_t face, uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect,
                             uint32_t flags) {
    TLevel* entry = Level(face, level);
    if (entry == nullptr || locked == nullptr || entry->locked || IsRenderTarget()) return D3DERR_INVALIDCALL;
    const uint32_t width = LevelWidth(level), height = LevelHeight(level);
    const TGfxRect area =
        rect != nullptr ? *rect : TGfxRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (!ValidRect(area, width, height)) return D3DERR_INVALIDCALL;
    const uint32_t bpp = BytesPerPixel(m_format);
    if (OnDevice() && !entry->kept) {
        // The pixels live on the device; a lock works on a buffer filled from it.
        if (m_name == 0 || (m_pool == D3DPOOL_DEFAULT && m_shared->deviceLost)) return D3DERR_DEVICELOST;
        bool fresh = false;
        if (!entry->data.Ensure(LevelBytes(level), &fresh)) return E_OUTOFMEMORY;
        if ((flags & D3DLOCK_DISCARD) == 0) {
            if (entry->written) {
                const HRESULT hr = ReadLevel(face, level, entry->data.Data());
                if (Failed(hr)) return hr;
            } else if (!fresh) {
                std::memset(entry->data.Data(), 0, entry->data.Size());
            }
        }
    }
    if (entry->data.Data() == nullptr) return E_OUTOFMEMORY;
    entry->locked = true;
    entry->flags = flags;
    entry->rect = area;
    locked->Pitch = static_cast<int32_t>(width * bpp);
    locked->pBits = entry->data.Data() + (static_cast<size_t>(area.top) * width + area.left) * bpp;
    return D3D_OK;
}

HRESULT TGlTextureCore::Unlock(uint32_t face, uint32_t level) {
    TLevel* entry = Level(face, level);
    if (entry == nullptr || !entry->locked) return D3DERR_INVALIDCALL;
    entry->locked = false;
    if (!OnDevice()) return D3D_OK;
    if ((entry->flags & D3DLOCK_READONLY) == 0 && m_name != 0) {
        // A level never written goes whole: the rest of the buffer holds its cleared pixels.
        const TGfxRect whole{0, 0, static_cast<int32_t>(LevelWidth(level)),
                             static_cast<int32_t>(LevelHeight(level))};
        Upload(face, level, entry->written ? entry->rect : whole, entry->data.Data());
    }
    if (m_pool == D3DPOOL_MANAGED && !entry->kept) {
        if (++entry->locks >= 2) {
            entry->kept = true;
        } else {
            entry->data.Release();
        }
    }
    return D3D_OK;
}

void TGlTextureCore::Upload(uint32_t face, uint32_t level, const TGfxRect& rect, const uint8_t* data) {
    const TGlApi& gl = m_shared->gl;
    const uint32_t width = LevelWidth(level);
    // Draws the device still holds back sample what the texture held when they were made.
    m_shared->CarryOutHeldDraws();
    ContentChanged();
    m_shared->BindForEdit(Target(), m_name);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width));
    const uint8_t* first = data + (static_cast<size_t>(rect.top) * width + rect.left) * 4;
    gl.TexSubImage2D(FaceTarget(face), static_cast<GLint>(level), rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, GL_BGRA, GL_UNSIGNED_BYTE, first);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (level == 0 && m_glLevels > m_visibleLevels) gl.GenerateMipmap(Target());
    TLevel* entry = Level(face, level);
    if (!entry->written && rect.left == 0 && rect.top == 0 && static_cast<uint32_t>(rect.right) == width &&
        static_cast<uint32_t>(rect.bottom) == LevelHeight(level)) {
        entry->written = true;
        --m_unwrittenLevels;
    }
}

HRESULT TGlTextureCore::ReadLevel(uint32_t face, uint32_t level, uint8_t* out) {
    TLevel* entry = Level(face, level);
    if (entry == nullptr || out == nullptr) return D3DERR_INVALIDCALL;
    if (!OnDevice() || entry->kept) {
        std::memcpy(out, entry->data.Data(), entry->data.Size());
        return D3D_OK;
    }
    if (m_name == 0) return D3DERR_DEVICELOST;
    if (!entry->written) {
        std::memset(out, 0, LevelBytes(level));
        return D3D_OK;
    }
    m_shared->BindForEdit(Target(), m_name);
    m_shared->gl.GetTexImage(FaceTarget(face), static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_BYTE, out);
    return D3D_OK;
}

HRESULT TGlTextureCore::WriteLevel(uint32_t face, uint32_t level, const uint8_t* in) {
    TLevel* entry = Level(face, level);
    if (entry == nullptr || in == nullptr) return D3DERR_INVALIDCALL;
    const TGfxRect whole{0, 0, static_cast<int32_t>(LevelWidth(level)),
                         static_cast<int32_t>(LevelHeight(level))};
    if (KeepsCopy() || entry->kept) std::memcpy(entry->data.Data(), in, entry->data.Size());
    if (!OnDevice()) return D3D_OK;
    if (m_name == 0) return D3DERR_DEVICELOST;
    Upload(face, level, whole, in);
    return D3D_OK;
}

void TGlTextureCore::ApplySampler(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT) {
    const TGlApi& gl = m_shared->gl;
    const GLenum target = Target();
    if (m_sampler[0] != minFilter) gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, m_sampler[0] = minFilter);
    if (m_sampler[1] != magFilter) gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, m_sampler[1] = magFilter);
    if (m_sampler[2] != wrapS) gl.TexParameteri(target, GL_TEXTURE_WRAP_S, m_sampler[2] = wrapS);
    if (m_sampler[3] != wrapT) gl.TexParameteri(target, GL_TEXTURE_WRAP_T, m_sampler[3] = wrapT);
}

// ---------------------------------------------------------------------------------------------------
// TGlRenderbuffer

TGlRenderbuffer::TGlRenderbuffer(std::shared_ptr<TGlShared> shared, uint32_t width, uint32_t height,
                                 GLenum internalFormat, uint32_t samples)
    : m_shared(std::move(shared)),
      m_width(width),
      m_height(height),
      m_internalFormat(internalFormat),
      m_samples(samples) {
    m_shared->Register(this);
}

TGlRenderbuffer::~TGlRenderbuffer() {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    m_shared->Unregister(this);
    if (m_name != 0) m_shared->DeleteRenderbuffer(m_name, m_serial);
}

HRESULT TGlRenderbuffer::Create(uint32_t* samples) {
    const TGlApi& gl = m_shared->gl;
    DrainGlErrors(gl);
    gl.GenRenderbuffers(1, &m_name);
    m_serial = m_shared->NewSerial();
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_name);
    if (m_samples > 1) {
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(m_samples), m_internalFormat,
                                          static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    } else {
        gl.RenderbufferStorage(GL_RENDERBUFFER, m_internalFormat, static_cast<GLsizei>(m_width),
                               static_cast<GLsizei>(m_height));
    }
    GLint obtained = 0;
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &obtained);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum error = gl.GetError();
    DrainGlErrors(gl);
    if (error != GL_NO_ERROR) {
        m_shared->DeleteRenderbuffer(m_name, m_serial);
        m_name = 0;
        return error == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_NOTAVAILABLE;
    }
    if (samples != nullptr) *samples = obtained > 1 ? static_cast<uint32_t>(obtained) : 0;
    return D3D_OK;
}

void TGlRenderbuffer::Unload() {
    if (m_name != 0) m_shared->DeleteRenderbuffer(m_name, m_serial);
    m_name = 0;
}

void TGlRenderbuffer::Reload() {
    if (m_name == 0 && Create(nullptr) != D3D_OK) {
        Log("GL: a %ux%u renderbuffer could not be made again after the reset", m_width, m_height);
    }
}

// ---------------------------------------------------------------------------------------------------
// Level surfaces and textures

HRESULT TGlLevelSurface::GetDesc(TGfxSurfaceDesc* desc) {
    TGlScope scope(*m_shared);
    return m_core->Desc(m_level, desc);
}

TGfxSurfaceDesc TGlLevelSurface::Describe() const {
    TGfxSurfaceDesc desc;
    m_core->Desc(m_level, &desc);
    return desc;
}

HRESULT TGlLevelSurface::LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) {
    TGlScope scope(*m_shared);
    if (!scope.Usable()) return D3DERR_INVALIDCALL;
    const HRESULT hr = m_core->Lock(m_face, m_level, locked, rect, flags);
    if (Succeeded(hr)) m_locked = true;
    return hr;
}

HRESULT TGlLevelSurface::UnlockRect() {
    TGlScope scope(*m_shared);
    if (!scope.Usable()) return D3DERR_INVALIDCALL;
    const HRESULT hr = m_core->Unlock(m_face, m_level);
    if (Succeeded(hr)) m_locked = false;
    return hr;
}

TGlAttachment TGlLevelSurface::Attachment() const {
    TGlAttachment attachment;
    if (!m_core->IsRenderTarget() || m_core->Name() == 0) return attachment;
    // What is drawn may not cover the target: a level never written is cleared first.
    m_core->EnsureCleared(m_face, m_level);
    attachment.kind = TGlAttachment::Kind::Texture;
    attachment.target = m_core->FaceTarget(m_face);
    attachment.name = m_core->Name();
    attachment.level = static_cast<GLint>(m_level);
    attachment.serial = m_core->Serial();
    return attachment;
}

TGlTextureCore* TGlLevelSurface::PixelTexture(uint32_t* face, uint32_t* level) {
    if (!m_core->IsRenderTarget()) return nullptr;
    *face = m_face;
    *level = m_level;
    return m_core;
}

uint8_t* TGlLevelSurface::SystemPixels() {
    return m_core->Pool() == D3DPOOL_SYSTEMMEM ? m_core->SystemLevel(m_face, m_level) : nullptr;
}

TGlTexture::TGlTexture(std::shared_ptr<TGlShared> shared, std::unique_ptr<TGlTextureCore> core)
    : m_shared(std::move(shared)), m_core(std::move(core)) {
    for (uint32_t level = 0; level < m_core->VisibleLevels(); ++level) {
        m_surfaces.push_back(std::make_unique<TGlLevelSurface>(m_shared, m_core.get(), 0, level));
    }
}

HRESULT TGlTexture::GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) {
    TGlScope scope(*m_shared);
    return m_core->Desc(level, desc);
}

HRESULT TGlTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<IGfxSurface>* surface) {
    if (surface == nullptr || level >= m_surfaces.size()) return D3DERR_INVALIDCALL;
    // The level surface lives inside the texture; its reference keeps the whole texture alive.
    *surface = std::shared_ptr<IGfxSurface>(shared_from_this(), m_surfaces[level].get());
    return D3D_OK;
}

HRESULT TGlTexture::LockRect(uint32_t level, TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) {
    if (level >= m_surfaces.size()) return D3DERR_INVALIDCALL;
    return m_surfaces[level]->LockRect(locked, rect, flags);
}

HRESULT TGlTexture::UnlockRect(uint32_t level) {
    if (level >= m_surfaces.size()) return D3DERR_INVALIDCALL;
    return m_surfaces[level]->UnlockRect();
}

TGlCubeTexture::TGlCubeTexture(std::shared_ptr<TGlShared> shared, std::unique_ptr<TGlTextureCore> core)
    : m_shared(std::move(shared)), m_core(std::move(core)) {
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < m_core->VisibleLevels(); ++level) {
            m_surfaces.push_back(std::make_unique<TGlLevelSurface>(m_shared, m_core.get(), face, level));
        }
    }
}

HRESULT TGlCubeTexture::GetLevelDesc(uint32_t level, TGfxSurfaceDesc* desc) {
    TGlScope scope(*m_shared);
    return m_core->Desc(level, desc);
}

HRESULT TGlCubeTexture::GetCubeMapSurface(TGfxCubeFace face, uint32_t level,
                                          std::shared_ptr<IGfxSurface>* surface) {
    if (surface == nullptr || face >= 6 || level >= m_core->VisibleLevels()) return D3DERR_INVALIDCALL;
    *surface = std::shared_ptr<IGfxSurface>(shared_from_this(),
                                            m_surfaces[face * m_core->VisibleLevels() + level].get());
    return D3D_OK;
}

HRESULT TGlCubeTexture::LockRect(TGfxCubeFace face, uint32_t level, TGfxLockedRect* locked,
                                 const TGfxRect* rect, uint32_t flags) {
    if (face >= 6 || level >= m_core->VisibleLevels()) return D3DERR_INVALIDCALL;
    return m_surfaces[face * m_core->VisibleLevels() + level]->LockRect(locked, rect, flags);
}

HRESULT TGlCubeTexture::UnlockRect(TGfxCubeFace face, uint32_t level) {
    if (face >= 6 || level >= m_core->VisibleLevels()) return D3DERR_INVALIDCALL;
    return m_surfaces[face * m_core->VisibleLevels() + level]->UnlockRect();
}

TGlTextureCore* GlTextureCore(IGfxBaseTexture* texture) {
    if (auto* plain = dynamic_cast<TGlTexture*>(texture)) return &plain->Core();
    if (auto* cube = dynamic_cast<TGlCubeTexture*>(texture)) return &cube->Core();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Plain, depth and back-buffer surfaces

TGlPlainSurface::TGlPlainSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc)
    : m_shared(std::move(shared)), m_desc(desc) {
    m_data.assign(static_cast<size_t>(desc.Width) * desc.Height * BytesPerPixel(desc.Format), 0);
    if (m_desc.Pool == D3DPOOL_DEFAULT) m_shared->Register(this);
}

TGlPlainSurface::~TGlPlainSurface() {
    if (m_desc.Pool != D3DPOOL_DEFAULT) return;
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    m_shared->Unregister(this);
}

void TGlPlainSurface::Unload() {
    std::fill(m_data.begin(), m_data.end(), 0);
}

HRESULT TGlPlainSurface::GetDesc(TGfxSurfaceDesc* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT TGlPlainSurface::LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t) {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    const TGfxRect area = rect != nullptr ? *rect
                                          : TGfxRect{0, 0, static_cast<int32_t>(m_desc.Width),
                                                     static_cast<int32_t>(m_desc.Height)};
    if (locked == nullptr || m_locked || !ValidRect(area, m_desc.Width, m_desc.Height))
        return D3DERR_INVALIDCALL;
    const uint32_t bpp = BytesPerPixel(m_desc.Format);
    locked->Pitch = static_cast<int32_t>(m_desc.Width * bpp);
    locked->pBits = m_data.data() + (static_cast<size_t>(area.top) * m_desc.Width + area.left) * bpp;
    m_locked = true;
    return D3D_OK;
}

HRESULT TGlPlainSurface::UnlockRect() {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

TGlDepthSurface::TGlDepthSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc,
                                 std::unique_ptr<TGlRenderbuffer> buffer)
    : m_shared(std::move(shared)), m_desc(desc), m_buffer(std::move(buffer)) {}

TGlDepthSurface::TGlDepthSurface(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc)
    : m_shared(std::move(shared)), m_desc(desc), m_window(true) {}

HRESULT TGlDepthSurface::GetDesc(TGfxSurfaceDesc* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

TGlAttachment TGlDepthSurface::Attachment() const {
    TGlAttachment attachment;
    GLenum internalFormat = 0;
    GlDepthFormat(m_desc.Format, &internalFormat, &attachment.stencil);
    if (!m_buffer && m_window && !m_shared->deviceLost) {
        auto buffer =
            std::make_unique<TGlRenderbuffer>(m_shared, m_desc.Width, m_desc.Height, internalFormat, 0);
        if (Succeeded(buffer->Create(nullptr))) m_buffer = std::move(buffer);
    }
    if (!m_buffer || m_buffer->Name() == 0) return attachment;
    attachment.kind = TGlAttachment::Kind::Renderbuffer;
    attachment.name = m_buffer->Name();
    attachment.serial = m_buffer->Serial();
    return attachment;
}

TGlBackBuffer::TGlBackBuffer(std::shared_ptr<TGlShared> shared, const TGfxSurfaceDesc& desc, bool lockable,
                             bool windowCapable, std::unique_ptr<TGlRenderbuffer> multisampled)
    : m_shared(std::move(shared)),
      m_desc(desc),
      m_lockable(lockable),
      m_windowCapable(windowCapable && !multisampled),
      m_multisampled(std::move(multisampled)) {}

HRESULT TGlBackBuffer::GetDesc(TGfxSurfaceDesc* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT TGlBackBuffer::MakeTexture() {
    if (m_color) return D3D_OK;
    auto color = std::make_unique<TGlTextureCore>(m_shared, 1, m_desc.Width, m_desc.Height, 1,
                                                  D3DUSAGE_RENDERTARGET, m_desc.Format, D3DPOOL_DEFAULT);
    // Every frame clears the back buffer before drawing; what a new one holds is never shown.
    color->LeaveUncleared();
    const HRESULT hr = color->Create();
    if (Failed(hr)) return hr;
    m_color = std::move(color);
    return D3D_OK;
}

HRESULT TGlBackBuffer::BeginUse() {
    if (m_frame != TFrame::Unsettled) return D3D_OK;
    if (m_windowCapable) {
        int width = 0, height = 0;
        m_shared->WindowFramebufferSize(&width, &height);
        if (static_cast<uint32_t>(width) == m_desc.Width && static_cast<uint32_t>(height) == m_desc.Height) {
            m_frame = TFrame::Window;
            return D3D_OK;
        }
    }
    const HRESULT hr = MakeTexture();
    if (Failed(hr)) return hr;
    m_frame = TFrame::Texture;
    return D3D_OK;
}

TGlAttachment TGlBackBuffer::ResolvedAttachment() const {
    TGlAttachment attachment;
    if (!m_color || m_color->Name() == 0) return attachment;
    attachment.kind = TGlAttachment::Kind::Texture;
    attachment.target = GL_TEXTURE_2D;
    attachment.name = m_color->Name();
    attachment.serial = m_color->Serial();
    return attachment;
}

TGlAttachment TGlBackBuffer::Attachment() const {
    if (InWindow()) return {};
    if (!m_multisampled) return ResolvedAttachment();
    TGlAttachment attachment;
    if (m_multisampled->Name() == 0) return attachment;
    attachment.kind = TGlAttachment::Kind::Renderbuffer;
    attachment.name = m_multisampled->Name();
    attachment.serial = m_multisampled->Serial();
    return attachment;
}

TGlTextureCore* TGlBackBuffer::PixelTexture(uint32_t* face, uint32_t* level) {
    *face = 0;
    *level = 0;
    return m_color.get();
}

HRESULT TGlBackBuffer::LockRect(TGfxLockedRect* locked, const TGfxRect* rect, uint32_t flags) {
    TGlScope scope(*m_shared);
    const TGfxRect area = rect != nullptr ? *rect
                                          : TGfxRect{0, 0, static_cast<int32_t>(m_desc.Width),
                                                     static_cast<int32_t>(m_desc.Height)};
    // The window's framebuffer belongs to the main context: the back buffer is locked on its thread only.
    if (!scope.Usable() || scope.Foreign() || !m_lockable || m_multisampled || locked == nullptr ||
        m_locked || !ValidRect(area, m_desc.Width, m_desc.Height)) {
        return D3DERR_INVALIDCALL;
    }
    if (m_shared->deviceLost) return D3DERR_DEVICELOST;
    m_shared->CarryOutHeldDraws();
    HRESULT hr = BeginUse();
    if (Failed(hr)) return hr;
    m_lockData.resize(static_cast<size_t>(m_desc.Width) * m_desc.Height * 4);
    if (InWindow()) {
        m_shared->ReadWindow(m_desc.Width, m_desc.Height, m_lockData.data());
    } else {
        hr = m_color->ReadLevel(0, 0, m_lockData.data());
        if (Failed(hr)) return hr;
    }
    m_locked = true;
    m_lockFlags = flags;
    m_lockRect = area;
    m_lockedInWindow = InWindow();
    locked->Pitch = static_cast<int32_t>(m_desc.Width * 4);
    locked->pBits = m_lockData.data() + (static_cast<size_t>(area.top) * m_desc.Width + area.left) * 4;
    return D3D_OK;
}

HRESULT TGlBackBuffer::UnlockRect() {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign() || !m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_lockFlags & D3DLOCK_READONLY) return D3D_OK;
    // A lock that read the texture made it.
    if (!m_lockedInWindow) return m_color->WriteLevel(0, 0, m_lockData.data());
    // The pixels go to the window through the texture, which holds nothing of the frame meanwhile.
    HRESULT hr = MakeTexture();
    if (Succeeded(hr)) hr = m_color->WriteLevel(0, 0, m_lockData.data());
    if (Failed(hr)) return hr;
    const GLuint source = m_shared->Framebuffer(ResolvedAttachment(), {});
    if (source == 0) return D3DERR_INVALIDCALL;
    TGlStateCache& cache = m_shared->cache;
    cache.BindFramebuffer(0, source);
    cache.Enable(TGlCap::ScissorTest, false);
    // Only the locked rectangle changes; the window's rows run bottom up.
    const auto h = static_cast<GLint>(m_desc.Height);
    const TGfxRect& r = m_lockRect;
    m_shared->gl.BlitFramebuffer(r.left, r.top, r.right, r.bottom, r.left, h - r.top, r.right, h - r.bottom,
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return D3D_OK;
}

}  // namespace shim::gfx

// SPDX-License-Identifier: MIT
#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/assets/asset_manager.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/base/startup_phase.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/draw_spec.h"
#include "engine/render/effect.h"
#include "engine/render/texture_data.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

namespace {

// Makes, caches, loads and draws textures. A named texture is registered with the asset manager
// before its image is read, so later requests for that name can share one object; its pixels
// arrive through the load queue or at the first call that runs Need. Draw turns a spec into a
// quad, sets the texture on the renderer's 2-D effect and submits four vertices. Pixels and flags
// live in the texture's data object. A successful Lock keeps the renderer lock until Unlock, so
// the two must be paired.
std::atomic<TTextureRenderer*> g_renderer{nullptr};
std::atomic<bool> g_noFlipCenter{false};

constexpr int32_t kTriangleFan = 6;

template <class T>
std::shared_ptr<T> AssetAs(const TAssetPtr& asset) {
    // The static cast is valid only after the kind check. An asset of another kind under the same
    // name counts as not found.
    if (!asset || !asset->IsKindOf(T::GetClassId())) return nullptr;
    return std::static_pointer_cast<T>(asset);
}

TAssetPtr Cached(const TString& name) {
    TAssetManager* manager = GetAssetManager();
    return manager ? manager->FindAsset(name) : nullptr;
}

void Register(const TString& name, const TAssetPtr& asset) {
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(name, asset);
}

TAssetPtr TextureFactory(const TString& nameWithOptions) {
    return TTexture::Get(nameWithOptions);
}

// The renderer lock held from Lock to Unlock of a texture.
void HoldRendererLock() {
    if (TMutex* lock = GetRendererLock()) lock->Lock();
}
void ReleaseRendererLock() {
    if (TMutex* lock = GetRendererLock()) lock->Unlock();
}

}  // namespace

void SetTextureRenderer(TTextureRenderer* renderer) {
    // The release store pairs with the acquire load in GetTextureRenderer: a thread that sees the
    // pointer also sees the renderer as it was set up before this call. The pointer is not owned.
    g_renderer.store(renderer, std::memory_order_release);
}

TTextureRenderer* GetTextureRenderer() {
    return g_renderer.load(std::memory_order_acquire);
}

void RegisterTextureAssets() {
    for (const char* extension : {"jpg", "png", "jp2"}) RegisterAssetFactory(extension, TextureFactory);
}

// ---- TTexture ----

TTexturePtr TTexture::Get(const TString& name) {
    if (TTexturePtr cached = FindCached(name)) return cached;
    return TSurfaceTexture::CreateFromName(name);
}

TTexturePtr TTexture::GetWithMask(const TString& image, const TString& mask) {
    return TSurfaceTexture::CreateMasked(image, mask);
}

TTexturePtr TTexture::Create(int32_t width, int32_t height, bool alpha, int32_t kind) {
    return TSurfaceTexture::CreateEmpty(width, height, alpha, kind);
}

TTexturePtr TTexture::FindCached(const TString& name) {
    return AssetAs<TTexture>(Cached(name));
}

TTexturePtr TTexture::Find(const TString& name) {
    return AssetAs<TTexture>(Cached(name));
}

void TTexture::SetNoFlipCenter() {
    g_noFlipCenter.store(true, std::memory_order_relaxed);
}

bool TTexture::IsNoFlipCenter() {
    return g_noFlipCenter.load(std::memory_order_relaxed);
}

void TTexture::BuildQuad(const TDrawSpec& spec, int32_t width, int32_t height, TVec2 corners[4],
                         TVec2 source[2]) {
    TRect area(0, 0, width, height);
    if (spec.flags & TDrawSpec::kUseSourceRect) area = spec.sourceRect;
    // Without an origin the pivot is the middle of the whole texture, even when a source rectangle
    // is used. A 16 by 16 piece of a 64 by 64 texture then spans -32 to -16 on both axes.
    const TVec2 pivot =
        (spec.flags & TDrawSpec::kUseOrigin) ? spec.origin : TVec2(width / 2.0f, height / 2.0f);
    const float w = static_cast<float>(area.Width());
    const float h = static_cast<float>(area.Height());
    corners[0] = TVec2(-pivot.x, -pivot.y);
    corners[1] = TVec2(-pivot.x + w, -pivot.y);
    corners[2] = TVec2(-pivot.x + w, -pivot.y + h);
    corners[3] = TVec2(-pivot.x, -pivot.y + h);

    // A flip moves the corners and leaves the source rectangle alone. With pivot x 10 and width 64
    // the corners lie at -10 and 54: swapping them mirrors the image in place, while negating them
    // gives 10 and -54, a mirror about the pivot that also shifts the quad.
    const bool inside = (spec.flags & TDrawSpec::kFlipByTexCoords) || IsNoFlipCenter();
    if (spec.flags & TDrawSpec::kFlipHorizontal) {
        if (inside) {
            std::swap(corners[0].x, corners[1].x);
            std::swap(corners[2].x, corners[3].x);
        } else {
            for (int i = 0; i < 4; ++i) corners[i].x = -corners[i].x;
        }
    }
    if (spec.flags & TDrawSpec::kFlipVertical) {
        if (inside) {
            std::swap(corners[0].y, corners[2].y);
            std::swap(corners[1].y, corners[3].y);
        } else {
            for (int i = 0; i < 4; ++i) corners[i].y = -corners[i].y;
        }
    }
    source[0] = TVec2(static_cast<float>(area.left), static_cast<float>(area.top));
    source[1] = TVec2(static_cast<float>(area.right), static_cast<float>(area.bottom));
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float rotation, int32_t flags) {
    TTextureRenderer* renderer = GetTextureRenderer();
    if (!renderer || !renderer->IsIn2d()) return;
    TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
    spec.transform.Rotate(rotation);
    Draw(spec);
}

// ---- TSurfaceTexture ----

TSurfaceTexture::TSurfaceTexture() : m_data(CreateTextureData()) {}

TSurfaceTexture::~TSurfaceTexture() {
    // A texture dropped while locked would otherwise leave the renderer lock held.
    if (IsLocked()) Unlock();
    // The key comes from the object's address, which a later texture may reuse, so the entry must
    // not outlive this one.
    if (m_emptyKey.NotEmpty()) {
        if (TAssetManager* manager = GetAssetManager()) manager->RemoveAsset(m_emptyKey);
    }
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::CreateFromName(const TString& name) {
    if (ResolveImagePath(name).IsEmpty()) return nullptr;
    if (TAssetPtr cached = Cached(name)) return AssetAs<TSurfaceTexture>(cached);
    auto texture = std::make_shared<TSurfaceTexture>();
    Register(name, texture);
    // The name has to be set before the load is queued, since Load reads it on the loader thread.
    texture->m_data->SetName(name);
    texture->m_data->SetFlag(TTextureData::kAlphaFromFile, true);
    // A name such as a.png?noqueue leaves the image unread until the first call to Need.
    const bool noQueue = name.FindChar('?') >= 0 && name.Find("noqueue") >= 0;
    if (!noQueue) texture->QueueLoad(false);
    return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::CreateMasked(const TString& image, const TString& mask) {
    if (ResolveImagePath(image).IsEmpty() || ResolveImagePath(mask).IsEmpty()) return nullptr;
    // The pair has its own entry, for example a.png?mask=b.png, apart from the plain image. No
    // load is queued here, so the pixels wait for the first Need.
    const TString key = image + "?mask=" + mask;
    if (TAssetPtr cached = Cached(key)) return AssetAs<TSurfaceTexture>(cached);
    auto texture = std::make_shared<TSurfaceTexture>();
    Register(key, texture);
    texture->m_data->SetFlag(TTextureData::kAlpha, true);
    texture->m_data->SetName(image);
    texture->m_data->SetMaskName(mask);
    return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::CreateEmpty(int32_t width, int32_t height, bool alpha,
                                                              int32_t kind, bool unregistered) {
    auto texture = std::make_shared<TSurfaceTexture>();
    if (!unregistered && GetAssetManager()) {
        // Room enough: at most 16 hex digits for a 64-bit address, 6 characters of suffix and the
        // terminator make 23.
        char key[40];
        std::snprintf(key, sizeof(key), "%llx:tex:r",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture.get())));
        texture->m_emptyKey = key;
        Register(texture->m_emptyKey, texture);
    }
    TTextureData& data = *texture->m_data;
    data.SetFlag(TTextureData::kAlpha, alpha);
    data.SetFlag(TTextureData::kRenderTarget, kind == kRenderTarget);
    data.SetFlag(TTextureData::kDynamic, kind == kDynamic);
    data.SetFlag(TTextureData::kSystemMemory, kind == kSystemMemory);
    if (!data.SetSize(width, height, true)) return nullptr;
    texture->UpdateSourceRect();
    texture->OnLoaded();
    // There is no file to read, so the state is set by hand; Need then returns at once instead of
    // starting a load.
    texture->SetState(kLoaded);
    return texture;
}

void TSurfaceTexture::Need() const {
    if (GetState() != kNotLoaded) return;
    TStartupPhase phase(TStartupPhaseId::kTextures);
    const_cast<TSurfaceTexture*>(this)->EnsureLoaded();
}

void TSurfaceTexture::UpdateSourceRect() {
    TTextureData& data = *m_data;
    // The device texture can be larger than the image. For 100 by 60 in 128 by 64 the used part
    // ends at 0.78125 and 0.9375; with equal sizes the flag is cleared and the rectangle is left
    // as it was.
    if (data.GetWidth() == data.GetDeviceWidth() && data.GetHeight() == data.GetDeviceHeight()) {
        data.SetFlag(TTextureData::kPartial, false);
        return;
    }
    data.SetFlag(TTextureData::kPartial, true);
    data.SetTexCoordRect(0.0f, 0.0f, static_cast<float>(data.GetWidth()) / data.GetDeviceWidth(),
                         static_cast<float>(data.GetHeight()) / data.GetDeviceHeight());
}

void TSurfaceTexture::OnLoaded() {}

void TSurfaceTexture::OnSweep() {
    m_data->ReleaseDeviceTexture();
}

void TSurfaceTexture::OnUnload() {
    m_data->Restore();
    if (m_data->GetName().NotEmpty()) QueueLoad(false);
}

bool TSurfaceTexture::Load() {
    TStartupPhase phase(TStartupPhaseId::kTextures);
    // Runs on the loader thread, where a search in a string takes a private copy of its text: the search
    // works on copies of the names, so that the texture's own stay untouched for readers elsewhere.
    const TString name = m_data->GetName();
    const TString mask = m_data->GetMaskName();
    if (!m_data->LoadFromFile(name, mask)) return false;
    UpdateSourceRect();
    OnLoaded();
    return true;
}

void TSurfaceTexture::Draw(const TDrawSpec& spec) {
    Need();
    TTextureRenderer* renderer = GetTextureRenderer();
    if (!renderer || !renderer->IsIn2d() || m_data->HasFlag(TTextureData::kSystemMemory)) return;
    std::shared_ptr<T2dEffect> effect = renderer->Get2dEffect();
    TTexturePtr self = std::static_pointer_cast<TTexture>(weak_from_this().lock());
    if (!effect || !self) return;

    const int32_t width = m_data->GetWidth();
    const int32_t height = m_data->GetHeight();
    // A texture that never loaded, or has no device texture, draws nothing (not an untextured quad).
    if (width <= 0 || height <= 0 || !m_data->GetDeviceTexture()) return;
    TVec2 corners[4], source[2];
    BuildQuad(spec, width, height, corners, source);
    // From texels to fractions of the image: a source from 16 to 32 in a width of 64 becomes 0.25
    // to 0.5.
    const TVec2 texRect[2] = {{source[0].x / width, source[0].y / height},
                              {source[1].x / width, source[1].y / height}};
    TColorVertex quad[4];
    TVertexSet::BuildQuad(TVec2(), quad, corners, texRect, spec.transform, spec.alpha, spec.tint);

    if (GetConfigBool("softwaretextureculling")) {
        TRect clip = renderer->GetClipRect();
        if (clip.Width() > 0 && clip.Height() > 0) {
            const TRect viewport = renderer->GetViewport();
            // The clip rectangle is made relative to the viewport's corner to match the quad: a
            // clip left of 110 with a viewport left of 100 becomes 10.
            clip = TRect(clip.left - viewport.left, clip.top - viewport.top, clip.right - viewport.left,
                         clip.bottom - viewport.top);
            float left = quad[0].position.x, right = left, top = quad[0].position.y, bottom = top;
            for (const TColorVertex& v : quad) {
                left = std::min(left, v.position.x);
                right = std::max(right, v.position.x);
                top = std::min(top, v.position.y);
                bottom = std::max(bottom, v.position.y);
            }
            if (right < clip.left || left > clip.right || bottom < clip.top || top > clip.bottom) return;
        }
    }

    effect->SetTexture(self);
    // The mode is not put back after the draw; with kInheritBlend the quad is drawn in whatever
    // mode the effect already has.
    if (spec.blendMode != TDrawSpec::kInheritBlend && spec.blendMode != effect->GetBlendMode()) {
        effect->SetBlendMode(spec.blendMode);
    }
    TVertexSet set;
    set.Init2dVertices(quad, 4);
    renderer->DrawVertices(kTriangleFan, set);
}

void TSurfaceTexture::CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) {
    Need();
    HoldRendererLock();
    TTextureRenderer* renderer = GetTextureRenderer();
    std::shared_ptr<TSurfaceTexture> target = TextureCast<TSurfaceTexture>(destination);
    // Refused while the renderer is drawing or when the target is not a surface texture; this exit
    // has to release the lock too.
    if ((renderer && renderer->IsInDraw()) || !target) {
        ReleaseRendererLock();
        return;
    }
    const int32_t width = m_data->GetWidth();
    const int32_t height = m_data->GetHeight();
    TRect area(0, 0, width, height);
    if (rect) {
        area = TRect(std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, width),
                     std::min(rect->bottom, height));
    }
    // A negative position cuts off the part that would fall outside: an x of -5 moves the left
    // edge 5 to the right and copies to column 0.
    if (x < 0) {
        area.left -= x;
        x = 0;
    }
    if (y < 0) {
        area.top -= y;
        y = 0;
    }
    // The room left in the target limits the copy. With a target width of 64, an x of 50 and a
    // left edge of 10, the right edge is at most 24, which is 14 columns.
    area.right = std::min(area.right, area.left + target->GetWidth() - x);
    area.bottom = std::min(area.bottom, area.top + target->GetHeight() - y);
    m_data->CopyRect(x, y, &area, destination);
    ReleaseRendererLock();
}

bool TSurfaceTexture::Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) {
    // A second Lock fails before the renderer lock is taken, so its caller has nothing to release.
    if (m_data->IsLocked()) return false;
    HoldRendererLock();
    Need();
    // Render targets can be locked for reading only. On success the renderer lock stays held until
    // Unlock; on failure it is released below.
    bool locked = (!m_data->HasFlag(TTextureData::kRenderTarget) || mode == kLockRead) &&
                  m_data->Lock(pixels, pitch, mode);
    m_data->SetLocked(locked);
    if (!locked) ReleaseRendererLock();
    return locked;
}

void TSurfaceTexture::Unlock() {
    if (!m_data->IsLocked()) return;
    m_data->SetLocked(false);
    m_data->Unlock();
    // The renderer lock goes last, so the pixels are given back under it.
    ReleaseRendererLock();
}

bool TSurfaceTexture::IsLocked() const {
    return m_data->IsLocked();
}

int32_t TSurfaceTexture::GetWidth() const {
    Need();
    return m_data->GetWidth();
}

int32_t TSurfaceTexture::GetHeight() const {
    Need();
    return m_data->GetHeight();
}

TString TSurfaceTexture::GetName() const {
    return m_data->GetName();
}

bool TSurfaceTexture::IsSystemMemory() const {
    Need();
    return m_data->HasFlag(TTextureData::kSystemMemory);
}

bool TSurfaceTexture::IsRenderTarget() const {
    return m_data->HasFlag(TTextureData::kRenderTarget);
}

bool TSurfaceTexture::HasAlpha() const {
    Need();
    return m_data->HasFlag(TTextureData::kAlpha);
}

void TSurfaceTexture::GetDeviceSize(int32_t* width, int32_t* height) const {
    Need();
    if (width) *width = m_data->GetDeviceWidth();
    if (height) *height = m_data->GetDeviceHeight();
}

void TSurfaceTexture::Clear() {
    Need();
    if (!m_data->HasFlag(TTextureData::kRenderTarget)) {
        m_data->Clear();
        return;
    }
    TTextureRenderer* renderer = GetTextureRenderer();
    TTexturePtr self = std::static_pointer_cast<TTexture>(weak_from_this().lock());
    if (renderer && self) {
        // Covers the device size, which may exceed the image, and fills with zero alpha. Without a
        // renderer a render target is left unchanged.
        renderer->FillRect(TRect(0, 0, m_data->GetDeviceWidth(), m_data->GetDeviceHeight()),
                           TColor(0.0f, 0.0f, 0.0f, 0.0f), self);
    }
}

bool TSurfaceTexture::Save(const TString& fileName, float quality) {
    HoldRendererLock();
    Need();
    const bool jpeg = fileName.Find(".jpg") >= 0;
    bool saved = false;
    if (!jpeg && fileName.Find(".png") < 0) {
        Log("TSurfaceTexture::Save only supports .jpg and .png files");
    } else {
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        // Lock takes the renderer lock a second time on this thread, so the mutex has to allow
        // nesting. It fails, and Save with it, when the texture is already locked.
        if (Lock(&pixels, &pitch, kLockRead)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
            const int32_t width = m_data->GetWidth(), height = m_data->GetHeight();
            // The pitch is in pixels and the writers take bytes per row, hence the factor 4: 64
            // pixels are 256 bytes.
            saved = jpeg ? SaveJpegImage(fileName, quality, width, height, pitch * 4, bytes)
                         : SavePngImage(fileName, width, height, pitch * 4, bytes);
            Unlock();
        }
    }
    ReleaseRendererLock();
    return saved;
}

bool TSurfaceTexture::GetSourceRect(TTexCoordRect* rect, bool* rotated) const {
    // False means that the image fills the device texture or that nothing has been loaded yet;
    // both outputs then stay untouched.
    if (!m_data->HasFlag(TTextureData::kPartial)) return false;
    const float* coords = m_data->GetTexCoordRect();
    if (rect) *rect = TTexCoordRect{coords[0], coords[1], coords[2], coords[3]};
    if (rotated) *rotated = false;
    return true;
}

std::shared_ptr<shim::gfx::IGfxBaseTexture> TSurfaceTexture::GetDeviceTexture() const {
    return m_data->GetDeviceTexture();
}

}  // namespace QN50

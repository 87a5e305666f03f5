// SPDX-License-Identifier: MIT
#include "engine/render/animated_texture.h"

#include <algorithm>
#include <utility>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/render/draw_spec.h"
#include "engine/render/texture_atlas.h"
#include "engine/render/texture_data.h"

namespace QN50 {

namespace {

// Turns an animation file and its sheet image into frames that are drawn one at a time. Create
// registers the texture and usually gives it an atlas, whose loading leads to Load: first the
// frame list, then the sheet. CollectFrameTextures later picks up the per-frame textures by name,
// and Draw merges the current frame's origin, transform and alpha into the caller's spec before
// passing it to one of them. Getters that need frame data load it on first use. m_texturesLock
// guards the sheet and the frame textures, and is held just for short pointer work.
constexpr int32_t kDefaultFrameMs = 50;

TAssetPtr AnimatedTextureFactory(const TString& nameWithOptions) {
    return TAnimatedTexture::Get(nameWithOptions, false);
}

// The text after `key` in the option text up to the next "," or "?", or the end.
TString OptionValue(const TString& name, int32_t optionsAt, const char* key) {
    // With "a.xml?image=b.png,slow" and the key "image=", the key is found at 6, the value starts
    // at 12 and the comma at 17 ends it, giving "b.png".
    const int32_t at = name.Find(key, optionsAt);
    if (at < 0) return TString();
    const int32_t start = at + TString(key).Length();
    int32_t end = name.FindFirstOf(",?", start);
    if (end < 0) end = name.Length();
    return name.Substr(start, end - start);
}

}  // namespace

// Meaningful only when HasTransform is true; otherwise the marker value would end up in the
// matrix.
TMat3 TAnimationFrame::GetTransform() const {
    return TMat3(transform[0], transform[1], 0.0f, transform[2], transform[3], 0.0f, transform[4],
                 transform[5], 1.0f);
}

void RegisterAnimatedTextureAssets() {
    for (const char* extension : {"xml", "anm"}) RegisterAssetFactory(extension, AnimatedTextureFactory);
}

TAnimatedTexture::TAnimatedTexture(const TString& name) : m_assetName(name) {}

// A lock still open is released here; m_lockedTexture has kept its target alive until now.
TAnimatedTexture::~TAnimatedTexture() {
    if (m_lockedTexture) m_lockedTexture->Unlock();
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const TString& name, bool loadNow) {
    if (TAssetManager* manager = GetAssetManager()) {
        TAssetPtr cached = manager->FindAsset(name);
        // A cached texture is returned in whatever state it is in, even with loadNow. An asset of
        // another class under this name does not count as a hit.
        if (cached && cached->IsKindOf(GetClassId()))
            return std::static_pointer_cast<TAnimatedTexture>(cached);
    }
    const int32_t options = name.FindChar('?');
    // The mask is checked before Create, so a name with a missing mask never gets registered.
    if (options >= 0 && name.Find("mask=", options) >= 0) {
        if (ResolveImagePath(OptionValue(name, options, "mask=")).IsEmpty()) return nullptr;
    }
    std::shared_ptr<TAnimatedTexture> texture = Create(name, loadNow);
    if (loadNow) texture->EnsureLoaded();
    return texture;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Create(const TString& name, bool loadNow) {
    auto texture = std::make_shared<TAnimatedTexture>(name);
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(name, texture);
    bool proxyLoad = false;
    const int32_t options = name.FindChar('?');
    if (options >= 0) {
        // The options are stored before StartLoad below, because Load reads m_imageName and
        // loading may begin at once.
        texture->m_keepSurface = name.Find("keepsurface", options) >= 0;
        proxyLoad = name.Find("proxyload", options) >= 0;
        if (name.Find("image=", options) >= 0) texture->m_imageName = OptionValue(name, options, "image=");
    }
    if (!proxyLoad) {
        texture->m_atlas = TTextureAtlas::Create();
        texture->m_atlas->AddTexture(name, texture);
        texture->m_atlas->StartLoad(loadNow);
    }
    return texture;
}

void TAnimatedTexture::EnsureLoaded() {
    if (GetState() == kNotLoaded) TAsset::EnsureLoaded();
    // There is no atlas with "proxyload".
    if (m_atlas && m_atlas->GetState() == kNotLoaded) m_atlas->EnsureLoaded();
}

// Lets const getters load on first use. The qualified call loads the frame data alone and leaves
// the atlas out, unlike this class's own EnsureLoaded.
void TAnimatedTexture::Need() const {
    if (GetState() == kNotLoaded) const_cast<TAnimatedTexture*>(this)->TAsset::EnsureLoaded();
}

bool TAnimatedTexture::Load() {
    // Copies: the reader replaces the names.
    const TString image = m_imageName, mask = m_maskName;
    // The order matters: reading the file settles the image, mask and folder names that LoadImage
    // uses.
    return ReadAnimationFile(image, mask) && LoadImage();
}

bool TAnimatedTexture::LoadImage() {
    if (TAssetManager* manager = GetAssetManager()) {
        if (manager->FindAsset(m_assetName + "[0]")) return true;
    }
    // Splits off the image's own options so that they can follow the fixed ones: "b.png?slow"
    // becomes "b.png" and ",slow", and without a mask the name asked for ends in
    // "b.png?noqueue,slow".
    TString base = m_imageName, extra;
    const int32_t options = base.FindChar('?');
    if (options >= 0) {
        extra = TString(",") + base.Substr(options + 1);
        base = base.Substr(0, options);
    }
    std::shared_ptr<TSurfaceTexture> sheet;
    if (m_maskName.NotEmpty()) {
        // The animation file's folder is tried first, then the names as they stand.
        sheet =
            TSurfaceTexture::CreateMasked(m_folder + base + "?alpha,noqueue" + extra, m_folder + m_maskName);
        if (!sheet) sheet = TSurfaceTexture::CreateMasked(base + "?alpha,noqueue" + extra, m_maskName);
    } else {
        sheet = TSurfaceTexture::CreateFromName(m_folder + base + "?noqueue" + extra);
        if (!sheet) sheet = TSurfaceTexture::CreateFromName(base + "?noqueue" + extra);
    }
    if (!sheet) return false;
    // A sheet shared with another animation may be loaded already.
    if (sheet->GetState() != kLoaded) {
        // Load is called directly, so the state is set by hand; the check above then spares the
        // next animation on this sheet a second load.
        if (!sheet->Load()) return false;
        sheet->SetState(kLoaded);
    }
    // Remembered so that HasAlpha can still answer after TakeSheetTexture has removed the sheet.
    m_hasAlpha = sheet->HasAlpha();
    // Locked only now, so the main thread does not wait while the image loads.
    std::lock_guard<std::mutex> hold(m_texturesLock);
    m_sheetTexture = sheet;
    return true;
}

TTexturePtr TAnimatedTexture::GetSheetTexture() const {
    std::lock_guard<std::mutex> hold(m_texturesLock);
    return m_sheetTexture;
}

TTexturePtr TAnimatedTexture::TakeSheetTexture() {
    std::lock_guard<std::mutex> hold(m_texturesLock);
    return std::exchange(m_sheetTexture, nullptr);
}

void TAnimatedTexture::ClearFrames() {
    m_frames.clear();
    m_largestWidth = m_largestHeight = 0;
}

// Width and height are raised separately, so frames of 10x40 and 30x20 give 30x40, a size no
// single frame has.
void TAnimatedTexture::AddFrame(TAnimationFrame frame) {
    m_largestWidth = std::max(m_largestWidth, frame.w);
    m_largestHeight = std::max(m_largestHeight, frame.h);
    m_frames.push_back(std::move(frame));
}

void TAnimatedTexture::SetFrame(int32_t frame) {
    Need();
    if (frame >= -1 && frame < static_cast<int32_t>(m_frames.size())) m_currentFrame = frame;
}

int32_t TAnimatedTexture::GetFrameCount() const {
    Need();
    return static_cast<int32_t>(m_frames.size());
}

const TAnimationFrame* TAnimatedTexture::GetFrame(int32_t frame) const {
    Need();
    if (frame < 0 || frame >= static_cast<int32_t>(m_frames.size())) return nullptr;
    // The pointer goes into the vector, so adding or clearing frames can invalidate it.
    return &m_frames[static_cast<size_t>(frame)];
}

TPoint TAnimatedTexture::GetRegistration(int32_t frame) const {
    const TAnimationFrame* f = GetFrame(frame);
    return f ? TPoint(f->regX, f->regY) : TPoint(0, 0);
}

TRect TAnimatedTexture::GetFrameRect(int32_t frame) const {
    const TAnimationFrame* f = GetFrame(frame);
    return f ? TRect(f->x, f->y, f->x + f->w, f->y + f->h) : TRect();
}

TTexturePtr TAnimatedTexture::GetCurrentFrameTexture() {
    // Must stay ahead of the lock: loading can reach LoadImage, which takes the same non-recursive
    // mutex.
    EnsureLoaded();
    std::lock_guard<std::mutex> hold(m_texturesLock);
    // Both lists are checked because the frame records exist before the atlas has made their
    // textures.
    if (m_currentFrame < 0 || m_currentFrame >= static_cast<int32_t>(m_frames.size()) ||
        m_currentFrame >= static_cast<int32_t>(m_frameTextures.size()))
        return nullptr;
    return m_frameTextures[static_cast<size_t>(m_currentFrame)];
}

TAnimationPtr TAnimatedTexture::GetAnimation(const TString& name) {
    EnsureLoaded();
    return m_timelines[name];
}

std::vector<TString> TAnimatedTexture::GetTimelineNames() const {
    std::vector<TString> names;
    for (const auto& entry : m_timelines) names.push_back(entry.first);
    return names;
}

// Appends to the list, so texture i belongs to frame i only if the list was empty before. A lookup
// that finds nothing still takes a slot, which keeps later indexes in step.
void TAnimatedTexture::CollectFrameTextures() {
    std::vector<TTexturePtr> found;
    for (size_t i = 0; i < m_frames.size(); ++i)
        found.push_back(TTexture::Find(FormatString("%s[%d]", m_assetName, static_cast<int32_t>(i))));
    std::lock_guard<std::mutex> hold(m_texturesLock);
    m_frameTextures.insert(m_frameTextures.end(), found.begin(), found.end());
}

void TAnimatedTexture::CreateDefaultTimeline() {
    const auto count = static_cast<int32_t>(m_frames.size());
    // Four frames give 200 ms. The product is formed in 64 bits and capped, since 50,000,000
    // frames would give 2,500,000,000, more than an int32_t holds.
    const int64_t total = std::min<int64_t>(static_cast<int64_t>(count) * kDefaultFrameMs, INT32_MAX);
    auto timeline =
        std::make_shared<TKeyFramedAnimation>("main", static_cast<int32_t>(total), kDefaultFrameMs);
    for (int32_t i = 0; i < count; ++i) {
        T2dKeyFrame keyFrame;
        keyFrame.duration = kDefaultFrameMs;
        keyFrame.frame = i;
        timeline->GetKeyFrames().PushBack(keyFrame);
    }
    m_timelines["main"] = timeline;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
    // Leaves before EnsureLoaded, so a texture showing nothing is not loaded by drawing it.
    if (m_currentFrame == -1) return;
    EnsureLoaded();
    const TAnimationFrame* frame = GetFrame(m_currentFrame);
    if (!frame) return;
    TDrawSpec s = spec;
    // An origin set by the caller wins over the frame's registration point.
    if (!(s.flags & TDrawSpec::kUseOrigin)) {
        s.flags |= TDrawSpec::kUseOrigin;
        s.origin = TVec2(static_cast<float>(frame->regX), static_cast<float>(frame->regY));
    }
    // Row vectors: the frame's transform applies first.
    if (frame->HasTransform()) s.transform = frame->GetTransform() * s.transform;
    s.alpha = frame->alpha * s.alpha;
    if (TTexturePtr texture = GetCurrentFrameTexture()) texture->Draw(s);
}

// Returns an owning reference, so the pixels' texture survives even if the loader thread takes the
// sheet meanwhile.
TTexturePtr TAnimatedTexture::PixelSource() const {
    if (TTexturePtr sheet = GetSheetTexture()) return sheet;
    return const_cast<TAnimatedTexture*>(this)->GetCurrentFrameTexture();
}

void TAnimatedTexture::CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) {
    if (TTexturePtr texture = GetCurrentFrameTexture()) texture->CopyRect(x, y, rect, destination);
}

bool TAnimatedTexture::Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) {
    // One lock at a time; a second request fails until Unlock.
    if (m_lockedTexture) return false;
    TTexturePtr source = PixelSource();
    if (!source || !source->Lock(pixels, pitch, mode)) return false;
    // Unlock must reach this same texture even if the sheet is taken or the current frame changes
    // in between.
    m_lockedTexture = source;
    return true;
}

void TAnimatedTexture::Unlock() {
    if (TTexturePtr locked = std::exchange(m_lockedTexture, nullptr)) locked->Unlock();
}

int32_t TAnimatedTexture::GetWidth() const {
    // The size comes from the frame record, so it is known before the atlas has made the frame's
    // texture.
    const TAnimationFrame* frame = GetFrame(m_currentFrame);
    return frame ? frame->w : 0;
}

int32_t TAnimatedTexture::GetHeight() const {
    const TAnimationFrame* frame = GetFrame(m_currentFrame);
    return frame ? frame->h : 0;
}

TString TAnimatedTexture::GetName() const {
    return m_assetName;
}

// Answers false once the sheet has been taken, as IsRenderTarget does.
bool TAnimatedTexture::IsSystemMemory() const {
    TTexturePtr sheet = GetSheetTexture();
    return sheet && sheet->IsSystemMemory();
}

bool TAnimatedTexture::IsRenderTarget() const {
    TTexturePtr sheet = GetSheetTexture();
    return sheet && sheet->IsRenderTarget();
}

bool TAnimatedTexture::HasAlpha() const {
    TTexturePtr sheet = GetSheetTexture();
    return sheet ? sheet->HasAlpha() : m_hasAlpha;
}

void TAnimatedTexture::Clear() {
    if (TTexturePtr source = PixelSource()) source->Clear();
}

bool TAnimatedTexture::Save(const TString& fileName, float quality) {
    TTexturePtr source = PixelSource();
    return source && source->Save(fileName, quality);
}

// Leaves both outputs unwritten.
bool TAnimatedTexture::GetSourceRect(TTexCoordRect*, bool*) const {
    return false;
}

std::shared_ptr<shim::gfx::IGfxBaseTexture> TAnimatedTexture::GetDeviceTexture() const {
    TTexturePtr frame = const_cast<TAnimatedTexture*>(this)->GetCurrentFrameTexture();
    return frame ? frame->GetDeviceTexture() : nullptr;
}

}  // namespace QN50

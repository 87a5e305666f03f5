// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/animation.h"
#include "engine/render/texture.h"

class TiXmlElement;

namespace QN50 {

class TKeyFramedAnimation;
class TTextureAtlas;

// A named point of a frame, in frame pixels.
struct TFrameAnchor {
    TString name;
    int32_t x = 0, y = 0;
};

// One frame of a frame animation: a rectangle of the sheet image with its registration point (the
// frame's origin, in frame pixels), an optional 2-D transform, an alpha factor and named anchors.
struct TAnimationFrame {
    // The value of `transform[0]` that marks a frame without a transform.
    static constexpr float kNoTransform = -10000000.0f;

    TString name;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t regX = 0, regY = 0;
    std::vector<TFrameAnchor> anchors;
    // a, b, c, d, tx, ty of the transform whose rows are (a, b, 0), (c, d, 0), (tx, ty, 1).
    float transform[6] = {kNoTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;

    bool HasTransform() const { return transform[0] != kNoTransform; }
    TMat3 GetTransform() const;
};

// A texture made of frames: rectangles of one sheet image, drawn one at a time (the current frame), each
// with its registration point, transform and alpha, together with the named timelines (keyframed
// animations) that say which frame shows when. The frames and timelines come from an XML file or, with
// the setting "animreadoldscript", from the older binary ".anm" file. Unless created with the option
// "proxyload", the texture gets a texture atlas of its own, which packs the frames into atlas pages on the
// loader thread and registers one proxy texture per frame under the asset name followed by "[i]"; each
// frame is drawn through its proxy.
//
// Options after "?": "keepsurface" (the atlas keeps the sheet image after packing), "proxyload" (no atlas
// of its own), "image=NAME" (the sheet image instead of the file's), "mask=NAME" (must name an existing
// image); the texture options ("slow", "alpha" ...) go on to the sheet image.
//
// Threads: Load runs on the loader thread; frame selection, drawing and timeline lookups on the main
// thread. The current frame is shared by every sprite that draws the texture, so each selects its frame
// right before it draws.
class TAnimatedTexture : public TTexture {
public:
    QN_CLASS_IDENTITY(TAnimatedTexture, TTexture);

    // The cached animated texture of exactly that name, else a new one (null when a "mask=" option names
    // no image). With loadNow a new texture and its atlas are loaded before the call returns.
    static std::shared_ptr<TAnimatedTexture> Get(const TString& name, bool loadNow = false);
    static std::shared_ptr<TAnimatedTexture> Create(const TString& name, bool loadNow);

    explicit TAnimatedTexture(const TString& name);
    ~TAnimatedTexture() override;

    // Reads the file and the sheet image.
    bool Load() override;
    void Draw(const TDrawSpec& spec) override;
    void CopyRect(int32_t x, int32_t y, const TRect* rect, const TTexturePtr& destination) override;
    // The sheet image while it is kept, else the current frame's texture.
    bool Lock(uint32_t** pixels, int32_t* pitch, int32_t mode) override;
    void Unlock() override;
    // The current frame's size; 0 when no frame is current.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    TString GetName() const override;
    bool IsSystemMemory() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() const override;
    void Clear() override;
    bool Save(const TString& fileName, float quality) override;
    bool GetSourceRect(TTexCoordRect* rect, bool* rotated) const override;
    // The current frame texture's.
    std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const override;

    // Loads the texture, then its atlas, when they are not loaded yet.
    void EnsureLoaded();

    // -1 (nothing drawn) to GetFrameCount() - 1; other values are ignored. Main thread.
    void SetFrame(int32_t frame);
    int32_t GetCurrentFrame() const { return m_currentFrame; }
    int32_t GetFrameCount() const;
    // (0, 0) for an index outside the frames.
    TPoint GetRegistration(int32_t frame) const;
    // (x, y, x + w, y + h) in the sheet; all zero for an index outside the frames.
    TRect GetFrameRect(int32_t frame) const;
    // The frame record, null for an index outside the frames.
    const TAnimationFrame* GetFrame(int32_t frame) const;
    // The texture of the current frame (its atlas proxy); null when no frame is current or the atlas has
    // not made it.
    TTexturePtr GetCurrentFrameTexture();
    // The timeline of that name, null when there is none (the name is then remembered with no timeline).
    TAnimationPtr GetAnimation(const TString& name);

    // Takes the frame textures the atlas registered under the asset name followed by "[i]".
    void CollectFrameTextures();
    // The timeline "main": one keyframe of 50 ms per frame, in order.
    void CreateDefaultTimeline();

    // ---- File readers ----
    // Finds the file for the asset name (as it is, else with ".xml", else, with "animreadoldscript", with
    // ".anm") and reads it. The arguments are the image and mask names set before reading ("image=");
    // they win over the file's. Afterwards the image name carries the asset name's options.
    bool ReadAnimationFile(const TString& imageBefore, const TString& maskBefore);
    bool LoadXml(const TString& path);
    bool LoadAnm(const TString& path);
    std::shared_ptr<TKeyFramedAnimation> ReadTimeline(const TiXmlElement& element);

    // ---- What the atlas uses ----
    // Loads the sheet image at once (not queued); true at once when the atlas has already made the
    // frame textures.
    bool LoadImage();
    TTexturePtr GetSheetTexture() const;
    // Drops the texture's reference to the sheet image, returning it.
    TTexturePtr TakeSheetTexture();
    bool KeepsSurface() const { return m_keepSurface; }
    const std::shared_ptr<TTextureAtlas>& GetAtlas() const { return m_atlas; }

    // ---- What the files gave ----
    const TString& GetSequenceName() const { return m_sequenceName; }
    const TString& GetSource() const { return m_source; }
    const TString& GetImageName() const { return m_imageName; }
    const TString& GetMaskName() const { return m_maskName; }
    const TString& GetFolder() const { return m_folder; }
    const TString& GetScriptText() const { return m_scriptText; }
    int32_t GetLargestFrameWidth() const { return m_largestWidth; }
    int32_t GetLargestFrameHeight() const { return m_largestHeight; }
    TRect GetSheetArea() const { return TRect(m_sheetRegX, m_sheetRegY, m_sheetWidth, m_sheetHeight); }
    // The names of the timelines, in name order (also names looked up in vain).
    std::vector<TString> GetTimelineNames() const;

private:
    // Loads the texture (state not loaded yet) before reading the frames.
    void Need() const;
    // Adds a frame, raising the largest sizes.
    void AddFrame(TAnimationFrame frame);
    void ClearFrames();
    // The texture Lock, Clear and Save use: the sheet image, else the current frame's texture.
    TTexturePtr PixelSource() const;

    TString m_sequenceName;
    TString m_source;
    TString m_assetName;
    TString m_imageName;
    TString m_maskName;
    TString m_folder;
    TString m_scriptText;
    int32_t m_largestWidth = 0, m_largestHeight = 0;
    int32_t m_currentFrame = 0;
    int32_t m_sheetRegX = 0, m_sheetRegY = 0, m_sheetWidth = 0, m_sheetHeight = 0;
    std::vector<TAnimationFrame> m_frames;
    bool m_hasAlpha = false;
    bool m_keepSurface = false;
    std::shared_ptr<TTextureAtlas> m_atlas;
    std::map<TString, TAnimationPtr> m_timelines;

    // The sheet image and the frame textures change on the loader thread while the main thread draws.
    mutable std::mutex m_texturesLock;
    TTexturePtr m_sheetTexture;
    std::vector<TTexturePtr> m_frameTextures;
    TTexturePtr m_lockedTexture;  // main thread, from Lock to Unlock
};

// Makes the asset manager create frame-animated textures for "xml" and "anm" files.
void RegisterAnimatedTextureAssets();

}  // namespace QN50

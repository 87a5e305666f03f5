// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/math.h"
#include "engine/base/mutex.h"
#include "engine/base/string.h"
#include "engine/render/rect_packer.h"
#include "engine/render/texture.h"

namespace QN50 {

class TAnimatedTexture;
class TProxyTexture;

// A frame waiting to be packed: where it comes from in the animation's sheet image (all zero: the whole
// image) and the name its proxy texture is registered under.
class TTextureImageInfo : public TImageInfo {
public:
    TTexturePtr source;
    TRect sourceRect;
    TString name;
};

// Packs the frames of frame-animated textures into atlas pages: on the loader thread it cuts every frame
// out of its animation's sheet image, packs the frames into pages from 128 x 64 up to 2048 x 2048 pixels
// (square or twice as wide as high, powers of two), copies them in (turned a quarter where the packer
// turned them) and registers one TProxyTexture per frame, named after the animation with "[i]" appended.
// The animations then draw their frames through the proxies, and their sheet images are released unless
// they asked to keep them ("keepsurface").
//
// The atlas keeps a copy of every page in memory and refills the pages from it after a device reset. It
// is registered in the asset cache as "atlas:" followed by its address in hexadecimal.
//
// Frames with a side of 0 or less, or too large for a 2048 x 2048 page either way round, are left out with
// a log line (their proxies are missing and draw nothing); a page whose texture cannot be made within
// about a second fails the load with a log line.
class TTextureAtlas : public TAsset {
public:
    static constexpr int32_t kMaxPageSize = 2048;

    QN_CLASS_IDENTITY(TTextureAtlas, TAsset);

    static std::shared_ptr<TTextureAtlas> Create();

    TTextureAtlas() = default;
    ~TTextureAtlas() override;

    // Adds an animation whose frames this atlas packs and registers it in the asset cache under the name.
    void AddTexture(const TString& name, const std::shared_ptr<TAnimatedTexture>& texture);
    // Starts the load once: with `now` the animations and the atlas are loaded before the call returns,
    // otherwise the atlas is queued on the loader thread.
    void StartLoad(bool now);
    // From 0 (not started) to 1 (loaded).
    virtual float GetProgress() const;

    // Loader thread: packs and copies every waiting frame. False when the loader is paused meanwhile or a
    // page cannot be made.
    bool Load() override;
    // Device lost: the pages release their device textures.
    void OnSweep() override;
    // After a device reset: the pages get new device textures, refilled from the copies.
    void OnUnload() override;

    // The pages made so far (for tests and statistics).
    std::vector<TTexturePtr> GetPages() const;
    std::vector<std::shared_ptr<TProxyTexture>> GetProxies() const;

private:
    struct TPage {
        TTexturePtr texture;
        std::shared_ptr<const std::vector<uint32_t>> copy;
    };

    void Gather();
    bool BuildPage();
    bool ShouldStop() const;
    TTexturePtr MakePage(int32_t width, int32_t height);
    void CopyTurned(const TTextureImageInfo& info, const TTexturePtr& page);
    std::vector<TPage> SnapshotPages() const;

    TString m_key;
    TMutex m_lock;  // held while the atlas loads and while it is destroyed
    std::vector<std::weak_ptr<TAnimatedTexture>> m_members;
    std::vector<std::unique_ptr<TTextureImageInfo>> m_infos;
    std::vector<std::shared_ptr<TProxyTexture>> m_proxies;

    // The pages are read by the device-loss calls on the main thread while the loader adds to them; this
    // lock is only ever held briefly and takes no other lock.
    mutable std::mutex m_pagesLock;
    std::vector<TPage> m_pages;

    std::atomic<int32_t> m_total{0};
    std::atomic<int32_t> m_done{0};
    std::atomic<bool> m_started{false};
};

// The part of an asset name before its last "<" (all of it without one), and the text between its last
// "<" and last ">" (empty without "<").
TString GetAssetBaseName(const TString& name);
TString GetAssetPartName(const TString& name);

}  // namespace QN50

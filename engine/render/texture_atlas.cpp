// SPDX-License-Identifier: MIT
#include "engine/render/texture_atlas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/animated_texture.h"
#include "engine/render/proxy_texture.h"

namespace QN50 {

namespace {

// Packs animation frames into shared page textures and makes a proxy texture for each packed
// frame. AddTexture collects animations and StartLoad starts the work once; Load then has Gather
// turn frames into waiting infos, and BuildPage moves them onto pages until none wait. m_lock
// covers the member and info lists for the whole load, while m_pagesLock covers the finished pages
// and proxies for short moments, so the device-loss calls can read them during a load. Each page
// is stored with a memory copy, from which OnUnload refills it.
constexpr int32_t kFirstPageWidth = 128;
// BuildPage doubles one side at a time from this size: 128x64, 128x128, 256x128, 256x256 and so on
// up to 2048x2048.
constexpr int32_t kFirstPageHeight = 64;
// A page texture that cannot be made is tried again every millisecond, for about a second.
constexpr int32_t kPageAttempts = 1000;

int32_t LastIndexOf(const TString& name, uint32_t c) {
    int32_t found = -1;
    for (int32_t i = 0; i < name.Length(); ++i) {
        if (name.CharAt(i) == c) found = i;
    }
    return found;
}

TAssetManager* Manager() {
    return GetAssetManager();
}

}  // namespace

TString GetAssetBaseName(const TString& name) {
    const int32_t open = LastIndexOf(name, '<');
    return open < 0 ? name : name.Substr(0, open);
}

// For "a<b<c>" the part is "c" and the base name "a<b". A ">" that is missing or stands before the
// last "<" is ignored, so "a<b" gives "b".
TString GetAssetPartName(const TString& name) {
    const int32_t open = LastIndexOf(name, '<');
    if (open < 0) return TString();
    const int32_t close = LastIndexOf(name, '>');
    return close > open ? name.Substr(open + 1, close - open - 1) : name.Substr(open + 1);
}

// Registration needs a shared pointer to the finished object, so it happens here and not in the
// constructor. The address keeps keys of living atlases apart, and at most 6 + 16 characters and
// the terminator fit the buffer easily.
std::shared_ptr<TTextureAtlas> TTextureAtlas::Create() {
    auto atlas = std::make_shared<TTextureAtlas>();
    char key[48];
    std::snprintf(key, sizeof(key), "atlas:%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(atlas.get())));
    atlas->m_key = key;
    if (TAssetManager* manager = Manager()) manager->RegisterAsset(atlas->m_key, atlas);
    return atlas;
}

TTextureAtlas::~TTextureAtlas() {
    if (TAssetManager* manager = Manager()) manager->RemoveAsset(m_key);
    // Waits for a load that holds the lock. m_lock comes before m_pagesLock here as in Load and
    // BuildPage; the reverse order could deadlock.
    TMutexLock hold(m_lock);
    m_infos.clear();
    std::lock_guard<std::mutex> pages(m_pagesLock);
    m_pages.clear();
    m_proxies.clear();
}

void TTextureAtlas::AddTexture(const TString& name, const std::shared_ptr<TAnimatedTexture>& texture) {
    if (!texture) return;
    {
        TMutexLock hold(m_lock);
        // Held weakly: the atlas does not keep an animation alive, and one that is gone by load
        // time is skipped.
        m_members.push_back(texture);
    }
    if (TAssetManager* manager = Manager()) manager->RegisterAsset(name, texture);
    // Progress units only: an animation still to be read counts 2, a loaded one 1.
    m_total += texture->GetState() == kNotLoaded ? 2 : 1;
}

void TTextureAtlas::StartLoad(bool now) {
    // The exchange lets one caller through even when several threads call at once; later calls
    // return without waiting for the load.
    if (m_started.exchange(true)) return;
    if (now) {
        // Strong references are collected under the lock, but the loading runs after its release,
        // because EnsureLoaded may wait for the loader thread, which itself needs m_lock in Load.
        std::vector<std::shared_ptr<TAnimatedTexture>> members;
        {
            TMutexLock hold(m_lock);
            for (const auto& weak : m_members) {
                if (auto member = weak.lock()) members.push_back(member);
            }
        }
        for (const auto& member : members) member->EnsureLoaded();
    }
    // Loading a member at once may already have loaded this atlas through it.
    if (GetState() != kLoaded) QueueLoad(now);
}

float TTextureAtlas::GetProgress() const {
    const int32_t total = m_total.load();
    if (!m_started.load() || total <= 0) return 0.0f;
    return static_cast<float>(m_done.load()) / static_cast<float>(total);
}

bool TTextureAtlas::ShouldStop() const {
    TLoader* loader = GetLoaderThread();
    // A pause stops the work only on the loader thread; a load running on another thread carries
    // on.
    return loader && loader->IsPaused() && loader->IsLoaderThread();
}

bool TTextureAtlas::Load() {
    TMutexLock hold(m_lock);
    Gather();
    if (ShouldStop()) return false;
    // Ends because each successful BuildPage either places at least one frame or empties the list.
    while (!m_infos.empty()) {
        if (!BuildPage()) return false;
        // The number of pages is not known beforehand, so the steps are estimates held below the
        // total; only the end of Load brings progress to exactly 1.
        if (m_done < m_total - 3) m_done += 2;
        if (ShouldStop()) return false;
    }
    std::vector<std::weak_ptr<TAnimatedTexture>> members = std::move(m_members);
    m_members.clear();
    for (const auto& weak : members) {
        std::shared_ptr<TAnimatedTexture> member = weak.lock();
        if (!member) continue;
        // Runs after the last page is built, when the proxies of all packed frames exist.
        member->CollectFrameTextures();
        // Its last reference is then dropped on the main thread.
        if (TAssetManager* manager = Manager()) manager->PostFinished(member);
    }
    m_done = m_total.load();
    return true;
}

void TTextureAtlas::Gather() {
    for (const auto& weak : m_members) {
        std::shared_ptr<TAnimatedTexture> member = weak.lock();
        if (!member) continue;
        if (member->GetState() == kNotLoaded) member->LoadNow();
        if (member->GetState() == kLoaded) {
            TTexturePtr sheet = member->GetSheetTexture();
            const int32_t count = sheet ? member->GetFrameCount() : 0;
            for (int32_t i = 0; i < count; ++i) {
                const TRect frame = member->GetFrameRect(i);
                const TString name = FormatString("%s[%d]", member->GetName(), i);
                const int32_t longer = std::max(frame.Width(), frame.Height());
                const int32_t shorter = std::min(frame.Width(), frame.Height());
                // The largest page is square, so the longer side decides for both orientations:
                // 2048x2048 passes, 3000x10 does not.
                if (shorter <= 0 || longer > kMaxPageSize) {
                    Log(FormatString(
                        "TTextureAtlas: frame %s of %dx%d pixels cannot be packed; it is left out", name,
                        frame.Width(), frame.Height()));
                    continue;
                }
                auto info = std::make_unique<TTextureImageInfo>();
                // Starts as the bare frame size at the origin; packing turns it into the place on
                // the page, while sourceRect stays in sheet pixels.
                info->rect = TRect(0, 0, frame.Width(), frame.Height());
                // This reference keeps the sheet's pixels alive after the animation gives up its
                // sheet below, until the frame has been copied.
                info->source = sheet;
                info->sourceRect = frame;
                info->name = name;
                m_infos.push_back(std::move(info));
            }
            if (!member->KeepsSurface()) {
                if (TTexturePtr taken = member->TakeSheetTexture()) {
                    if (TAssetManager* manager = Manager()) manager->PostFinished(taken);
                }
            }
        }
        ++m_done;
        if (ShouldStop()) return;
    }
}

TTexturePtr TTextureAtlas::MakePage(int32_t width, int32_t height) {
    for (int32_t attempt = 0; attempt < kPageAttempts && !ShouldStop(); ++attempt) {
        // The last argument keeps the page out of the asset cache; the atlas and the proxies refer
        // to it directly.
        if (TTexturePtr page = TSurfaceTexture::CreateEmpty(width, height, true, TTexture::kPlain, true))
            return page;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Log(FormatString("TTextureAtlas: could not make a %dx%d page; the atlas is not loaded", width, height));
    return nullptr;
}

bool TTextureAtlas::BuildPage() {
    // Borrowed pointers into m_infos, which must stay unchanged until the placed frames are sorted
    // out at the end.
    std::vector<TImageInfo*> items;
    for (const auto& info : m_infos) items.push_back(info.get());
    int32_t width = kFirstPageWidth, height = kFirstPageHeight;
    int32_t placed = 0;
    for (;;) {
        placed = PackAtlasRects(TRect(0, 0, width, height), items);
        // At full height the page is accepted even if some frames did not fit; they wait for the
        // next BuildPage call.
        if (placed == static_cast<int32_t>(items.size()) || height > kMaxPageSize - 1) break;
        if (width == height) {
            width *= 2;
        } else {
            height = width;
        }
        // Frames turned in the failed attempt get their own orientation back before the retry: a
        // 30x10 frame turned to 10x30 becomes 30x10 again. Otherwise the cleared flag would no
        // longer match the swapped sides.
        for (TImageInfo* item : items) {
            if (!item->rotated) continue;
            item->rect = TRect(item->rect.top, item->rect.left, item->rect.bottom, item->rect.right);
            item->rotated = false;
        }
    }
    if (placed == 0) {
        // Gather left out every frame too large for a page; this cannot happen, but must not loop.
        Log("TTextureAtlas: frames that fit no page are left out");
        m_infos.clear();
        return true;
    }
    if (m_done < m_total - 2) ++m_done;

    TTexturePtr page = MakePage(width, height);
    // Nothing has been taken from m_infos yet, so the frames stay waiting after a failure.
    if (!page) return false;

    for (int32_t i = 0; i < placed; ++i) {
        const auto& info = static_cast<const TTextureImageInfo&>(*items[static_cast<size_t>(i)]);
        if (info.source) {
            if (info.rotated) {
                CopyTurned(info, page);
            } else {
                info.source->CopyRect(info.rect.left, info.rect.top, &info.sourceRect, page);
            }
        }
        auto proxy = TProxyTexture::Create(page, info.rect, info.rotated, info.name);
        {
            std::lock_guard<std::mutex> pages(m_pagesLock);
            m_proxies.push_back(proxy);
        }
        if ((i + 1) % 50 == 0 && m_done < m_total) ++m_done;
        if (ShouldStop()) return false;
    }

    // A page of 2048x2048 costs 16 MB here. The zero fill gives the copy defined contents even
    // when the page cannot be locked.
    auto copy = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(width) * height, 0u);
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (page->Lock(&pixels, &pitch, TTexture::kLockRead)) {
        // Goes row by row because the texture's pitch may exceed its width, while the copy has no
        // gaps between rows.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(copy->data() + static_cast<size_t>(y) * width,
                        pixels + static_cast<size_t>(y) * pitch, static_cast<size_t>(width) * 4);
        page->Unlock();
    }
    {
        std::lock_guard<std::mutex> pages(m_pagesLock);
        // Added only once the copy is filled, so OnUnload does not meet a half-written one.
        m_pages.push_back({page, copy});
    }

    // The placed infos lead the list the packer returned.
    std::vector<std::unique_ptr<TTextureImageInfo>> waiting;
    for (auto& info : m_infos) {
        const auto at = std::find(items.begin(), items.begin() + placed, info.get());
        if (at == items.begin() + placed) waiting.push_back(std::move(info));
    }
    // Destroys the infos of the placed frames and with them their references to the sheets; the
    // others keep their order.
    m_infos = std::move(waiting);
    return true;
}

// Turns the frame in locked memory, as CopyRect takes no rotation. info.rect already has its sides
// swapped, and nothing is written unless both textures can be locked.
void TTextureAtlas::CopyTurned(const TTextureImageInfo& info, const TTexturePtr& page) {
    uint32_t *source = nullptr, *target = nullptr;
    int32_t sourcePitch = 0, targetPitch = 0;
    if (!info.source->Lock(&source, &sourcePitch, TTexture::kLockRead)) return;
    // Reading is asked for as well because the page already holds the frames copied before this
    // one.
    if (page->Lock(&target, &targetPitch, TTexture::kLockReadWrite)) {
        // The frame rectangle comes from the file: only its part inside the sheet is read.
        const TRect sheet(0, 0, info.source->GetWidth(), info.source->GetHeight());
        const TRect& from = info.sourceRect;
        const int32_t w = from.Width();
        for (int32_t r = 0; r < from.Height(); ++r) {
            const int32_t sy = from.top + r;
            if (sy < sheet.top || sy >= sheet.bottom) continue;
            // Source row r becomes page column r, and source column k becomes row w - 1 - k. With
            // a 3x2 frame, the first pixel of the top row lands in row 2 and the last in row 0,
            // filling an area 2 wide and 3 high.
            for (int32_t k = 0; k < w; ++k) {
                const int32_t sx = from.left + k;
                if (sx < sheet.left || sx >= sheet.right) continue;
                // A quarter turn counter-clockwise: the frame's top edge runs up the page's left side.
                target[static_cast<size_t>(info.rect.top + w - 1 - k) * targetPitch + info.rect.left + r] =
                    source[static_cast<size_t>(sy) * sourcePitch + sx];
            }
        }
        page->Unlock();
    }
    info.source->Unlock();
}

// Copies the list so that callers work on the pages without m_pagesLock, since texture calls take
// the renderer lock. The pixel copies are shared, not duplicated.
std::vector<TTextureAtlas::TPage> TTextureAtlas::SnapshotPages() const {
    std::lock_guard<std::mutex> pages(m_pagesLock);
    return m_pages;
}

std::vector<TTexturePtr> TTextureAtlas::GetPages() const {
    std::vector<TTexturePtr> pages;
    for (const TPage& page : SnapshotPages()) pages.push_back(page.texture);
    return pages;
}

std::vector<std::shared_ptr<TProxyTexture>> TTextureAtlas::GetProxies() const {
    std::lock_guard<std::mutex> pages(m_pagesLock);
    return m_proxies;
}

// Does not take m_lock, so the main thread need not wait for a running load.
void TTextureAtlas::OnSweep() {
    for (const TPage& page : SnapshotPages()) page.texture->OnSweep();
}

void TTextureAtlas::OnUnload() {
    for (const TPage& page : SnapshotPages()) {
        // Must come first: it gives the unnamed page a new, empty device texture, which is then
        // locked and filled.
        page.texture->OnUnload();
        const int32_t width = page.texture->GetWidth(), height = page.texture->GetHeight();
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        // A page that cannot be locked is passed over, and the remaining pages are still refilled.
        if (!page.texture->Lock(&pixels, &pitch, TTexture::kLockWrite)) continue;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * pitch,
                        page.copy->data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
        page.texture->Unlock();
    }
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "player/media/media_host.h"
#include "player/media/picture.h"
#include "shim/canvas/canvas.h"

namespace zp {

// Left, top, right and bottom pixel (all inclusive).
struct TOpaqueRect {
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool operator==(const TOpaqueRect&) const = default;
};

// One cached picture, by the name it was asked for. Entries live as long as the cache; only their
// textures come and go.
struct TZPIm {
    uint32_t LastUse = 0;  // tick of the last load or texture request
    int32_t Size = 0;      // bytes of the decoded picture, width x height x 4
    std::shared_ptr<shim::canvas::TCanvasImage> Texture;
    std::string Name;  // upper case, as asked for (with its "*" or "#")
    int32_t UseCount = 0;
    bool Missing = false;   // not found, or not made a texture: never tried again
    bool Pinned = false;    // loads at once; never released or evicted
    bool Optional = false;  // may well be absent (the start-up pictures): its absence is not logged
    TOpaqueRect Opaque;
};

// The player's pictures: loaded by name from files beside the program or from the store, cut into
// patterns by their ".an" descriptions, given alpha by their companion files, counted, deferred while a
// screen switch registers what it needs, and evicted oldest first when a memory budget is exceeded.
class TImageCache {
public:
    // Memory budgets at or below this are no budget.
    static constexpr int64_t kMinBudget = 25000000;

    TImageCache(shim::canvas::ICanvas& canvas, TMediaHost& host);

    // The entry of the name (made on first request, `pinned` then fixed for good), loaded now unless the
    // load-now switch is off and the entry is not pinned. A leading "*" loads the picture with each
    // pixel's alpha as its grey value, then a leading "#" in greys; both only change Windows bitmaps.
    TZPIm* LoadImage(const std::string& name, bool pinned);
    // LoadImage (not pinned) of a picture a scene need not have, such as the start-up sequence's splash
    // and logo pictures, which it looks for by number: a missing one is skipped without a log line.
    TZPIm* LoadOptionalImage(const std::string& name);
    // The entry of the name (made when missing, `pinned` then fixed for good) without loading it or counting
    // a request: a picture that is looked for only once something draws with it.
    TZPIm* Reserve(const std::string& name, bool pinned);
    // The entry's texture (nullptr while it has none), loading a deferred picture first when the
    // document's AlwaysLoadIm is set. Makes the entry recent.
    std::shared_ptr<shim::canvas::TCanvasImage> GetImTexture(TZPIm* entry);
    void ClearImageUseCounts();
    // Unpinned entries nothing asked for since the counts were cleared lose their textures.
    void ReleaseUnusedImages();
    // Evicts the least recently used unpinned textures (every entry but the first) until the textures
    // left take less than the budget.
    void TrimImageMemory();
    // Every texture is dropped and asked for again, each at the tick of its own last use, so the reload
    // leaves the order of use as it was (after the display mode changed). The memory total starts at 0.
    void ReloadTextures();

    TZPIm* Find(const std::string& name);
    const std::deque<TZPIm>& Entries() const { return m_entries; }

    bool LoadNow() const { return m_loadNow; }
    void SetLoadNow(bool on) { m_loadNow = on; }
    // IMFORLOADCOUNT and IMFORLOADPOS: pictures registered for, and loaded by, a screen switch.
    int ForLoadCount() const { return m_forLoadCount; }
    int ForLoadPos() const { return m_forLoadPos; }
    void SetForLoadCount(int count) { m_forLoadCount = count; }
    void SetForLoadPos(int position) { m_forLoadPos = position; }
    // Bytes of the pictures loaded since the total was last set.
    int64_t MemoryTotal() const { return m_memoryTotal; }
    void SetMemoryTotal(int64_t total) { m_memoryTotal = total; }

private:
    struct TSource;
    TZPIm* Request(const std::string& name, bool pinned, uint32_t tick, bool optional = false);
    // The entry of an upper-case key, made when missing.
    TZPIm* Entry(const std::string& key, bool pinned, bool optional);
    void Load(TZPIm& entry, const std::string& file, const std::string& key, bool alphaAsGrey, bool greyscale,
              uint32_t tick);
    void ReadSheetCounts(const TSource& source, const std::string& file, int* columns, int* rows);
    static void ApplyCompanions(const TSource& source, const std::string& file, bool alphaAsGrey,
                                bool greyscale, TPicture& picture);

    shim::canvas::ICanvas& m_canvas;
    TMediaHost& m_host;
    std::deque<TZPIm> m_entries;
    std::unordered_map<std::string, size_t> m_index;
    bool m_loadNow = true;
    int m_forLoadCount = 0;
    int m_forLoadPos = 0;
    int64_t m_memoryTotal = 0;
};

}  // namespace zp

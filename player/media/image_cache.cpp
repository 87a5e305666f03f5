// SPDX-License-Identifier: MIT
#include "player/media/image_cache.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "player/script/char_case.h"
#include "shim/log/log.h"
#include "shim/win/path_resolver.h"

namespace zp {

using shim::Log;

namespace {

// Case matters, so callers pass an upper-case name. The length test comes first to keep the
// subtraction from wrapping.
bool EndsWith(const std::string& text, const char* suffix) {
    const std::string s = suffix;
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The name without its last four characters (its extension, as the names are written).
std::string WithoutExtension(const std::string& name) {
    return name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
}

// One integer on its own line: blanks around it are allowed; anything else makes the value unreadable,
// which reads as 0.
int ReadCountLine(const std::string& text, size_t* offset) {
    // The last line may lack its line break. `offset` is left at the start of the next line, so
    // repeated calls read successive lines, and reading past the end gives 0.
    size_t end = text.find('\n', *offset);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(*offset, end - *offset);
    *offset = end < text.size() ? end + 1 : end;
    // "\r" counts as a blank, so files with Windows line ends read the same.
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) return 0;
    int value = 0;
    const char* begin = line.data() + first;
    const char* stop = line.data() + last + 1;
    const auto [ptr, ec] = std::from_chars(begin, stop, value);
    // The number must fill the line: "4" gives 4, but "4x" gives 0, as does a value too large for
    // an int.
    return ec == std::errc() && ptr == stop ? value : 0;
}

// The colour picture with the mask's bytes as alpha; pixels the mask does not cover stay opaque.
void TakeAlphaFromMask(TPicture& colour, const TPicture& mask, const std::string& name) {
    // A difference in size is only logged. The mask still applies from the top left corner as far
    // as the two overlap.
    if (colour.Width != mask.Width || colour.Height != mask.Height) {
        Log("Images: the alpha mask of %s is %d x %d, the picture %d x %d", name.c_str(), mask.Width,
            mask.Height, colour.Width, colour.Height);
    }
    for (int y = 0; y < colour.Height; ++y) {
        for (int x = 0; x < colour.Width; ++x) {
            uint32_t& pixel = colour.Pixels[static_cast<size_t>(y) * static_cast<size_t>(colour.Width) +
                                            static_cast<size_t>(x)];
            // The mask is indexed by its own width, which may differ from the picture's.
            const uint32_t alpha = x < mask.Width && y < mask.Height && !mask.Mask.empty()
                                       ? mask.Mask[static_cast<size_t>(y) * static_cast<size_t>(mask.Width) +
                                                   static_cast<size_t>(x)]
                                       : 255;
            pixel = alpha << 24 | (pixel & 0x00FFFFFF);
        }
    }
    colour.HasAlpha = true;
    colour.Mask.clear();
}

// The smallest box around all pixels with alpha above 0: with only (3, 2) and (7, 5) visible it is
// 3, 2, 7, 5. A picture without alpha, or one that is transparent throughout, gives the whole
// area.
TOpaqueRect OpaqueRectOf(const TPicture& picture) {
    const TOpaqueRect whole{0, 0, picture.Width - 1, picture.Height - 1};
    if (!picture.HasAlpha) return whole;
    // Starts inside out, so the first visible pixel sets all four sides. A right side still at -1
    // means there was none.
    TOpaqueRect box{picture.Width, picture.Height, -1, -1};
    for (int y = 0; y < picture.Height; ++y) {
        const uint32_t* row = &picture.Pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.Width)];
        for (int x = 0; x < picture.Width; ++x) {
            if ((row[x] >> 24) == 0) continue;
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x);
            box.Top = std::min(box.Top, y);
            box.Bottom = std::max(box.Bottom, y);
        }
    }
    return box.Right < 0 ? whole : box;
}

}  // namespace

// Where a picture was found: its companions are looked for in the same place.
struct TImageCache::TSource {
    std::string folder;
    IMediaStore* store = nullptr;  // set when the picture came from the store

    bool Read(const std::string& name, std::vector<uint8_t>& bytes) const {
        // Store entries are looked up in upper case, while files are asked for with the name as
        // written.
        if (store != nullptr) return store->ReadEntry(UpperCase1251(name), bytes);
        return ReadMediaFile(folder, name, bytes);
    }
    // False for both an absent and an unreadable picture, but only the unreadable one is logged,
    // as companions are optional.
    bool Decode(const std::string& name, EPictureFormat format, TPicture& picture) const {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!Read(name, bytes)) return false;
        if (DecodePicture(bytes.data(), bytes.size(), format, picture, &error)) return true;
        Log("Images: %s: %s", name.c_str(), error.c_str());
        return false;
    }
};

// Both arguments are kept as references and must outlive the cache.
TImageCache::TImageCache(shim::canvas::ICanvas& canvas, TMediaHost& host) : m_canvas(canvas), m_host(host) {}

TZPIm* TImageCache::Find(const std::string& name) {
    const auto found = m_index.find(UpperCase1251(name));
    return found == m_index.end() ? nullptr : &m_entries[found->second];
}

TZPIm* TImageCache::LoadImage(const std::string& name, bool pinned) {
    return Request(name, pinned, m_host.Tick());
}

TZPIm* TImageCache::LoadOptionalImage(const std::string& name) {
    return Request(name, false, m_host.Tick(), true);
}

TZPIm* TImageCache::Reserve(const std::string& name, bool pinned) {
    // The key keeps its "*" or "#", so a later LoadImage of the same name finds this entry.
    return Entry(UpperCase1251(name), pinned, false);
}

TZPIm* TImageCache::Entry(const std::string& key, bool pinned, bool optional) {
    // An entry that exists is returned as it is; `pinned` and `optional` count only when it is
    // made.
    if (TZPIm* entry = Find(key)) return entry;
    // The size before the append is the index of the new entry.
    m_index.emplace(key, m_entries.size());
    // Appending to a deque does not move its elements, so entry pointers handed out earlier stay
    // valid.
    TZPIm* entry = &m_entries.emplace_back();
    entry->Name = key;
    entry->Pinned = pinned;
    entry->Optional = optional;
    return entry;
}

// The entry is looked up before the prefixes are cut off, so "*A.BMP" and "A.BMP" are two entries
// with a texture each, made from the same file.
TZPIm* TImageCache::Request(const std::string& name, bool pinned, uint32_t tick, bool optional) {
    std::string key = UpperCase1251(name);
    TZPIm* entry = Entry(key, pinned, optional);
    std::string file = name;
    bool alphaAsGrey = false, greyscale = false;
    // The order is fixed: "*#A.BMP" sets both switches, while "#*A.BMP" sets only the greys and
    // looks for a file named "*A.BMP". `key` and `file` are cut together, as one is for the store
    // and the other for the folder.
    if (!key.empty() && key[0] == '*') {
        alphaAsGrey = true;
        key.erase(0, 1);
        file.erase(0, 1);
    }
    if (!key.empty() && key[0] == '#') {
        greyscale = true;
        key.erase(0, 1);
        file.erase(0, 1);
    }
    // Counted even when nothing has to be loaded, since ReleaseUnusedImages goes by this count.
    ++entry->UseCount;
    if (entry->Texture || entry->Missing) return entry;
    if (!m_loadNow && !entry->Pinned) {
        // Only the first request since the counts were cleared registers the picture, so repeated
        // requests do not inflate the number.
        if (entry->UseCount == 1) ++m_forLoadCount;
        return entry;
    }
    Load(*entry, file, key, alphaAsGrey, greyscale, tick);
    return entry;
}

// Finds the bytes, reads the pattern counts, decodes, applies companions and makes the texture. A
// failure to find, decode or make a texture marks the entry as missing, and Request then never
// tries it again.
void TImageCache::Load(TZPIm& entry, const std::string& file, const std::string& key, bool alphaAsGrey,
                       bool greyscale, uint32_t tick) {
    // Moves on before the outcome is known, so pictures that fail are counted too.
    ++m_forLoadPos;
    TSource source;
    source.folder = m_host.MediaFolder();
    std::vector<uint8_t> bytes;
    // A file beside the program wins over a store entry of the same name.
    if (!ReadMediaFile(source.folder, file, bytes)) {
        IMediaStore* store = m_host.Store();
        if (store == nullptr || !store->ReadEntry(key, bytes)) {
            if (!entry.Optional)
                Log("Images: %s is neither beside the program nor in the store", file.c_str());
            entry.Missing = true;
            return;
        }
        // Set only for a picture from the store, so that its description and companions are read
        // from there as well.
        source.store = store;
    }
    int columns = 1, rows = 1;
    ReadSheetCounts(source, file, &columns, &rows);
    TPicture picture;
    std::string error;
    if (!DecodePicture(bytes.data(), bytes.size(), PictureFormatOfName(file), picture, &error)) {
        Log("Images: %s: %s", file.c_str(), error.c_str());
        entry.Missing = true;
        return;
    }
    ApplyCompanions(source, file, alphaAsGrey, greyscale, picture);
    // Comes after the companions, which can replace the picture with one of another size and
    // alpha.
    entry.Opaque = OpaqueRectOf(picture);
    entry.Texture = m_canvas.CreateImage(picture.Pixels.data(), picture.Width, picture.Height, columns, rows);
    if (!entry.Texture) {
        Log("Images: %s cannot be made a texture", file.c_str());
        entry.Missing = true;
        return;
    }
    // Worked out in 64 bits and capped: 30000 x 30000 x 4 is 3,600,000,000 and is stored as
    // 2,147,483,647.
    entry.Size = static_cast<int32_t>(
        std::min<int64_t>(int64_t{picture.Width} * picture.Height * 4, std::numeric_limits<int32_t>::max()));
    m_memoryTotal += entry.Size;
    // Must come before trimming: a new entry still at tick 0 would look like the oldest and be
    // evicted first.
    entry.LastUse = tick;
    m_host.TimerReset();
    const int64_t budget = m_host.MaxMem();
    // A tenth of slack keeps trimming from running at every load near the limit: with a budget of
    // 100,000,000 it starts above 110,000,000.
    if (budget > kMinBudget && static_cast<double>(m_memoryTotal) > 1.1 * static_cast<double>(budget)) {
        TrimImageMemory();
    }
    if (m_host.LoadingPending()) m_host.LoadingProcess();
}

// The first line of the description holds the columns and the second the rows. Without a
// description both keep the caller's values.
void TImageCache::ReadSheetCounts(const TSource& source, const std::string& file, int* columns, int* rows) {
    const std::string name = WithoutExtension(file) + ".an";
    std::vector<uint8_t> bytes;
    if (!source.Read(name, bytes)) return;
    if (source.store != nullptr) {
        // A description from the store goes through "temp.an" in the user folder.
        const std::string folder = m_host.UserFolder();
        const std::string path = folder + "/temp.an";
        // The path is checked before anything is opened. Without a user folder nothing is written,
        // and a failed write is only logged, since the counts below come from the bytes in memory.
        if (!folder.empty() && !shim::PathInsideFolder(path, folder)) {
            Log("Images: %s leads out of the user folder and is not written", path.c_str());
        } else if (!folder.empty()) {
            FILE* out = std::fopen(path.c_str(), "wb");
            const bool written =
                out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            // The file is closed even after a short write, and a failing close counts as a failed
            // write because buffered bytes may only go out then.
            if ((out != nullptr && std::fclose(out) != 0) || !written) {
                Log("Images: the description of %s cannot be written to %s", file.c_str(), path.c_str());
            }
        }
    }
    const std::string text(bytes.begin(), bytes.end());
    size_t offset = 0;
    // The canvas counts a count below 1 as one pattern.
    *columns = ReadCountLine(text, &offset);
    *rows = ReadCountLine(text, &offset);
}

void TImageCache::ApplyCompanions(const TSource& source, const std::string& file, bool alphaAsGrey,
                                  bool greyscale, TPicture& picture) {
    const std::string upper = UpperCase1251(file);
    const size_t slash = file.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    // Looked for in the bare file name, so an underscore in a folder name does not count. The
    // first one decides: "BTN_ON_A.BMP" looks for "BTN.jpg".
    const size_t underscore = base.find('_');

    if (EndsWith(upper, ".BMP")) {
        // A copy, because `picture` may be replaced or recoloured before the last step needs the
        // bitmap's original bytes.
        const TPicture bitmap = picture;
        TPicture colour;
        // BUTTON_A.BMP beside BUTTON.JPG: the JPEG's colours, the bitmap's bytes as alpha.
        if (underscore != std::string::npos &&
            source.Decode(folder + base.substr(0, underscore) + ".jpg", EPictureFormat::Jpeg, colour)) {
            TakeAlphaFromMask(colour, bitmap, file);
            picture = std::move(colour);
        }
        if (alphaAsGrey) {
            // Copies alpha into all four bytes: 0x80 becomes 0x80808080.
            for (uint32_t& pixel : picture.Pixels) pixel = (pixel >> 24) * 0x01010101u;
            picture.HasAlpha = true;
        }
        if (greyscale) {
            for (uint32_t& pixel : picture.Pixels) {
                const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
                const uint32_t grey = (sum + 1) / 3;  // sum / 3 rounded: a third never ends in one half
                pixel = (pixel & 0xFF000000) | grey * 0x010101u;
            }
            picture.HasAlpha = true;
        }
        // BUTTON.BMP beside BUTTON_.JPG: the JPEG's colours, this bitmap's bytes as alpha.
        if (source.Decode(WithoutExtension(file) + "_.jpg", EPictureFormat::Jpeg, colour)) {
            // Comes last and replaces the picture, including what the steps above made of it.
            TakeAlphaFromMask(colour, bitmap, file);
            picture = std::move(colour);
        }
    } else if (EndsWith(upper, ".JPG") && underscore != std::string::npos) {
        // BUTTON_A.JPG beside BUTTON.BMP: its own colours, the bitmap's bytes as alpha.
        TPicture mask;
        // Only the alpha changes here; the grey switches have no effect on a JPEG.
        if (source.Decode(folder + base.substr(0, underscore) + ".bmp", EPictureFormat::Bmp, mask)) {
            TakeAlphaFromMask(picture, mask, file);
        }
    }
    if (!picture.HasAlpha) picture.Mask.clear();
}

// A null entry gives a null texture. A caller that keeps the result keeps the image alive even
// after the cache has evicted it.
std::shared_ptr<shim::canvas::TCanvasImage> TImageCache::GetImTexture(TZPIm* entry) {
    if (entry == nullptr) return nullptr;
    // The stored name still has its prefixes, so this finds the same entry. It counts as a request
    // and can still be deferred while load-now is off.
    if (m_host.AlwaysLoadIm() && !entry->Texture && !entry->Missing) LoadImage(entry->Name, entry->Pinned);
    entry->LastUse = m_host.Tick();
    return entry->Texture;
}

// Starts a new round: clear the counts, request what is needed, then call ReleaseUnusedImages.
void TImageCache::ClearImageUseCounts() {
    for (TZPIm& entry : m_entries) entry.UseCount = 0;
}

void TImageCache::ReleaseUnusedImages() {
    for (TZPIm& entry : m_entries) {
        // The entry itself stays, so the next request can load it again. The memory total is not
        // lowered here.
        if (entry.UseCount == 0 && !entry.Pinned) entry.Texture.reset();
    }
}

// Each pass finds the oldest tick among the unpinned textures and evicts the entries that have it,
// in entry order. With a budget of 100 and sizes 60, 50 and 30 from oldest to newest, dropping the
// 60 leaves 80 and ends the work. The sum is compared only after an eviction, so a call drops at
// least one texture if there is one to drop.
void TImageCache::TrimImageMemory() {
    const int64_t budget = m_host.MaxMem();
    for (;;) {
        bool any = false;
        uint32_t oldest = 0;
        int64_t sum = 0;
        for (size_t i = 1; i < m_entries.size(); ++i) {
            const TZPIm& entry = m_entries[i];
            if (!entry.Texture || entry.Pinned) continue;
            if (!any || entry.LastUse < oldest) oldest = entry.LastUse;
            any = true;
            sum += entry.Size;
        }
        if (!any) return;
        for (size_t i = 1; i < m_entries.size(); ++i) {
            TZPIm& entry = m_entries[i];
            if (!entry.Texture || entry.Pinned || entry.LastUse != oldest) continue;
            entry.Texture.reset();
            sum -= entry.Size;
            if (sum < budget) {
                // The total becomes the sum counted here, which leaves out pinned entries and the
                // first one.
                m_memoryTotal = sum;
                return;
            }
        }
    }
}

void TImageCache::ReloadTextures() {
    // Zeroed first, since each reload adds its size again.
    m_memoryTotal = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        TZPIm& entry = m_entries[i];
        if (!entry.Texture) continue;
        // Must go before the request, which returns at once for an entry that still has a texture.
        entry.Texture.reset();
        // The false does not unpin anything, as an existing entry keeps its flag. With load-now
        // off, unpinned entries are only deferred.
        Request(entry.Name, false, entry.LastUse);
    }
}

}  // namespace zp

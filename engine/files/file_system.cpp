// SPDX-License-Identifier: MIT
#include "engine/files/file_system.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/flat_file_map.h"
#include "shim/win/directory.h"
#include "shim/win/folders.h"
#include "shim/win/path_resolver.h"

namespace QN50 {

namespace {

// Turns virtual file names into targets that streams can open: disk paths, memory blocks or pack
// members. One process-wide state holds the name map, the roots and the refused names under the
// index lock, and the excluded names under a second lock that is taken after it when both are
// needed. The roots are set first; BuildFileIndex then reads the exclusions and fills the map by
// walking folders. ResolvePath looks in the map and falls back on the root prefixes. The remaining
// functions make data folders, set damaged files aside, convert UTF-16 and list directories.
constexpr long kExclusionFileLimit = 100000;
// Folder links may form cycles; no real asset tree is this deep.
constexpr int kMaxScanDepth = 64;
// GetDataFolder gives the user's own folder to its owner alone and lets the group write to the
// common one.
constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kSharedFolderMode = 0775;
constexpr unsigned kSubfolderMode = 0777;  // narrowed by the umask, as for any file the program writes
// Refused names remembered; past this many, further refusals are said every time they happen.
constexpr size_t kMaxRefusedNames = 256;

struct TIndexState {
    // Guards names, roots and refused; exclusionLock guards excluded alone.
    TMutex indexLock;
    TMutex exclusionLock;
    std::map<std::string, std::string> names;  // byte order, so a folder's names lie together
    std::set<std::string> excluded;
    std::string roots[3];  // user, common, desktop
    // Data-folder names refused already: each is said once, and a name asked for again is refused at once.
    std::set<std::string> refused;
};

// Made on first use, from any thread; never destroyed, since loader threads may still resolve names while
// the program ends.
TIndexState& State() {
    static TIndexState* state = new TIndexState;
    return *state;
}

// The values index both TIndexState::roots and kRootPrefixes, and SetFileSystemRoots fills its
// array in the same order, so all of them change together.
enum ERoot { kUserRoot = 0, kCommonRoot = 1, kDesktopRoot = 2 };
const char* const kRootPrefixes[3] = {"user:", "common:", "desktop:"};

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string LowerAscii(std::string text) {
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through and the
    // length stays the same.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsExcludedKey(const std::string& key) {
    TIndexState& state = State();
    // Takes the exclusion lock only, so ResolveLocked can call this while the index lock is held.
    TMutexLock lock(state.exclusionLock);
    return state.excluded.count(key) != 0;
}

// A relative path whose ".." steps climb above its start.
bool LeavesFolder(const std::string& path) {
    // Counts the folders entered so far. "a/../b" goes 1, 0, 1 and stays inside; "a/../../b" goes
    // 1, 0, -1 and leaves. Empty parts and "." do not count.
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// The real path of a folder, ending in "/"; empty when it has none.
std::string RealFolder(const std::string& folder) {
    // The closing slash makes prefix tests stop at a whole folder name: "/d/game/" does not match
    // "/d/game2/x".
    std::string base = shim::RealPathOf(folder);
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// The path, its links followed, is the folder whose RealFolder is `base`, or lies below it.
bool InsideRealFolder(const std::string& path, const std::string& base) {
    if (base.empty()) return false;
    const std::string real = shim::RealPathOf(path);
    // The second test accepts the folder itself, whose real path lacks the slash. A path without a
    // real path counts as outside.
    return !real.empty() && (real.compare(0, base.size(), base) == 0 || real + "/" == base);
}

// name keeps the caller's case (with "/" for "\"); key is its lower-cased form. The index lock is held.
std::string ResolveLocked(const std::string& name, const std::string& key, bool mustExist) {
    TIndexState& state = State();
    auto found = state.names.find(key);
    // A mapped name wins at once, before the exclusion list and any access test. An empty target
    // counts as no entry.
    if (found != state.names.end() && !found->second.empty()) return found->second;

    // The rest of the name is a path outside the virtual folders, taken in the caller's case. It
    // must be readable even when mustExist is false, and the answer is not stored in the map.
    if (StartsWith(key, "::")) {
        std::string path = name.substr(2);
        if (shim::PathAccess(path, shim::kAccessRead)) return path;
        std::string real = shim::ResolvePathCase(path);
        if (!real.empty() && shim::PathAccess(real, shim::kAccessRead)) return real;
        return std::string();
    }

    // Asked only of names that must exist; a caller about to write still gets a path for an
    // excluded name.
    if (mustExist && IsExcludedKey(key)) return std::string();

    for (int root = kUserRoot; root <= kDesktopRoot; ++root) {
        if (!StartsWith(key, kRootPrefixes[root])) continue;
        // Without its folder the prefix leads nowhere (never to the top of the file system).
        if (state.roots[root].empty()) return std::string();
        if (state.refused.count(key) != 0) return std::string();
        // Taken from the key, so the path below the root is in lower case: "user:Save/A.dat" leads
        // to "save/a.dat" there. Files with capitals on disk are reached through the map, where
        // ScanTree keeps their real spelling.
        const std::string rest = key.substr(std::strlen(kRootPrefixes[root]));
        std::string path = JoinPath(state.roots[root], rest);
        // ".." steps, or a symbolic link inside the folder, may lead elsewhere: the real path decides, and
        // before anything at the path is looked at.
        if (LeavesFolder(rest) || !InsideRealFolder(path, RealFolder(state.roots[root]))) {
            if (state.refused.size() < kMaxRefusedNames) state.refused.insert(key);
            Log(FormatString("File name \"%s\" leads out of the folder %s and is refused", ToEngine(name),
                             ToEngine(state.roots[root])));
            return std::string();
        }
        if (mustExist && !shim::PathAccess(path, shim::kAccessReadWrite)) return std::string();
        // Stored so that later lookups end at the map and FindNextFile lists the name.
        state.names[key] = path;
        return path;
    }

    // Asset keys are stored without this prefix, so "assets/img/a.png" is looked up again as
    // "img/a.png". Cutting seven characters from both strings keeps them in step, and each round
    // shortens the name, so the recursion ends.
    if (StartsWith(key, "assets/")) return ResolveLocked(name.substr(7), key.substr(7), mustExist);
    return std::string();
}

// The index lock and the exclusion lock are held by the caller. A data folder is scanned with its
// RealFolder as `base`: its links that lead elsewhere are passed over, since its names stay inside it.
void ScanTree(const std::string& folder, const std::string& virtualFolder, const std::string& base,
              int depth) {
    if (depth > kMaxScanDepth) return;
    shim::Directory dir;
    if (!dir.Open(folder)) return;
    TIndexState& state = State();
    std::string name;
    bool isFolder = false;
    bool isLink = false;
    while (dir.Next(name, isFolder, &isLink)) {
        // The key is lower-cased while the path keeps the spelling on disk, which a case-sensitive
        // file system needs.
        std::string virtualName = virtualFolder + LowerAscii(name);
        // Tested before going down, so excluding a folder's name, without a slash at its end,
        // drops everything below it.
        if (state.excluded.count(virtualName) != 0) continue;
        const std::string path = JoinPath(folder, name);
        if (isLink && !base.empty() && !InsideRealFolder(path, base)) continue;
        if (isFolder) {
            if (virtualName.compare(virtualFolder.size(), std::string::npos, ".svn") != 0) {
                ScanTree(path, virtualName + "/", base, depth + 1);
            }
        } else {
            // The last one found wins: a loose file replaces a pack member, and names differing
            // only in case share one entry.
            state.names.insert_or_assign(std::move(virtualName), path);
        }
    }
}

TString GetRoot(int root) {
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    return ToEngine(state.roots[root]);
}

// Gives 0 after copying, or else the size needed with the terminator, leaving the buffer alone:
// "abc" needs 4.
int CopyOut(const std::string& text, char* buffer, size_t size) {
    if (size < text.size() + 1) return static_cast<int>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace

// ---- shared with the other sources of engine/files

TMutex& FileIndexLock() {
    return State().indexLock;
}

void SetIndexEntry(const std::string& key, const std::string& target) {
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    state.names[key] = target;
}

std::string VirtualKey(const TString& name) {
    return LowerAscii(shim::ForwardSlashes(ToStd(name)));
}

void CreateParentFolders(const std::string& path) {
    std::string roots[2];
    {
        // The roots are copied out so that the index lock is not held while folders are made.
        TIndexState& state = State();
        TMutexLock lock(state.indexLock);
        roots[0] = state.roots[kUserRoot];
        roots[1] = state.roots[kCommonRoot];
    }
    for (const std::string& root : roots) {
        if (root.empty()) continue;
        std::string base = root.back() == '/' ? root : root + "/";
        if (path.compare(0, base.size(), base) != 0) continue;
        // Makes each folder that has a slash after it, outermost first. For root "/d/u" and
        // "/d/u/save/slot/a.dat" that is "/d/u/save", then "/d/u/save/slot"; the file name itself
        // is left alone.
        for (size_t slash = path.find('/', base.size()); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            std::string folder = path.substr(0, slash);
            if (!shim::PathAccess(folder, shim::kAccessReadWrite)) shim::CreateFolder(folder, kSubfolderMode);
        }
        return;
    }
}

// ---- roots and resolution

void SetFileSystemRoots(const TString& userRoot, const TString& commonRoot, const TString& desktopRoot) {
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    const TString* given[3] = {&userRoot, &commonRoot, &desktopRoot};
    for (int i = 0; i < 3; ++i) {
        std::string root = shim::ForwardSlashes(ToStd(*given[i]));
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        state.roots[i] = root;
    }
    // A refusal was judged against the old roots and may not hold for the new ones.
    state.refused.clear();
}

TString GetUserRoot() {
    return GetRoot(kUserRoot);
}
TString GetCommonRoot() {
    return GetRoot(kCommonRoot);
}
TString GetDesktopRoot() {
    return GetRoot(kDesktopRoot);
}

TString ResolvePath(const TString& name, bool mustExist) {
    std::string slashed = shim::ForwardSlashes(ToStd(name));
    // Both forms are passed on: the key for the map and the prefixes, the caller's spelling for
    // "::" paths and the log.
    std::string key = LowerAscii(slashed);
    TMutexLock lock(State().indexLock);
    return ToEngine(ResolveLocked(slashed, key, mustExist));
}

bool FileExists(const TString& path) {
    return ResolvePath(path, true).NotEmpty();
}

bool FileExists(const char* path) {
    return FileExists(TString(path));
}

void RegisterMemoryFile(const TString& name, const void* address, size_t size) {
    std::string key = VirtualKey(name);
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    // A null address takes the name out of the map, whatever kind of target it had.
    if (!address) {
        state.names.erase(key);
        return;
    }
    // This is the form TMemoryFile::Open reads back: 16 bytes at address 4096 become "&4096,16".
    state.names[key] =
        ToStd(FormatString("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)),
                           static_cast<unsigned long>(size)));
}

void ClearMemoryFiles() {
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    // Empties the whole map, so disk and pack names go too and not just memory blocks.
    state.names.clear();
    state.refused.clear();
}

void ResetFileSystem() {
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    state.names.clear();
    state.refused.clear();
    for (std::string& root : state.roots) root.clear();
    UnmountPacks();
    // Taken second, as in ScanFolder and ResolveLocked; the opposite order could deadlock with
    // them.
    TMutexLock exclusionLock(state.exclusionLock);
    state.excluded.clear();
}

// ---- the index scan

void BuildFileIndex() {
    // Has to come before the scans, since ScanTree drops excluded names as it fills the map; a
    // name excluded later stays mapped. Without the file the scans simply go on.
    ReadExclusionFile(GetConfigBool("foreview") ? "foreview.txt" : "final.txt");
    ScanFolder("assets", TString());
    // Only assets are indexed then. Names under "user:" and "common:" still resolve one by one
    // through their prefixes.
    if (GetConfig("activex") == TString("1")) return;
    TString user = GetUserRoot();
    if (user.NotEmpty()) ScanFolder(user, "user:");
    TString common = GetCommonRoot();
    if (common.NotEmpty()) ScanFolder(common, "common:");
}

void ScanFolder(const TString& folder, const TString& prefix) {
    TMutexLock lock(State().indexLock);
    std::string path = shim::ForwardSlashes(ToStd(folder));
    std::string virtualFolder = LowerAscii(ToStd(prefix));
    // An empty prefix or "." means asset names. Others are put straight before the name, giving
    // keys such as "user:save.dat", the form ResolveLocked looks up.
    if (virtualFolder == ".") virtualFolder.clear();
    if (virtualFolder.empty()) {
        // Asset names: pack members first, so that loose files override them.
        MountPacks(folder);
        std::string relative = LowerAscii(path);
        // Asset keys leave out the top folder: "assets" gives no prefix at all, and "assets/gfx/"
        // gives "gfx/".
        if (StartsWith(relative, "assets")) {
            relative.erase(0, 6);
            if (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
        }
        while (!relative.empty() && relative.back() == '/') relative.pop_back();
        if (!relative.empty()) virtualFolder = relative + "/";
    }
    // A data folder's names stay inside it (its links included).
    const std::string base = virtualFolder.find(':') != std::string::npos ? RealFolder(path) : std::string();
    // Held for the whole walk rather than per entry; the order (index, then exclusion list) is kept.
    TMutexLock exclusionLock(State().exclusionLock);
    ScanTree(path, virtualFolder, base, 0);
}

// ---- the exclusion list

bool ReadExclusionFile(const TString& path) {
    FILE* in = std::fopen(path.CStr(), "rb");
    if (!in) return false;
    std::string text;
    bool ok = std::fseek(in, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(in) : -1;
    // A list at or above the limit is passed over whole, as is one that reads short, so the
    // exclusions are never half applied. An empty file counts as read.
    ok = ok && length >= 0 && length < kExclusionFileLimit && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        text.resize(static_cast<size_t>(length));
        ok = std::fread(text.data(), 1, text.size(), in) == text.size();
    }
    std::fclose(in);
    if (ok) ParseExclusionList(ToEngine(text), true);
    return ok;
}

bool ParseExclusionList(const TString& text, bool add) {
    TIndexState& state = State();
    TMutexLock lock(state.exclusionLock);
    bool cleared = false;
    const std::string all = ToStd(text);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of(" \t\r\n", at);
        if (end == std::string::npos) end = all.size();
        // Separators in a row make empty tokens, which are skipped. As spaces separate, a name
        // containing one cannot be listed.
        if (end > at) {
            std::string token = LowerAscii(shim::ForwardSlashes(all.substr(at, end - at)));
            // Forgets everything excluded so far, in either mode, and later tokens still count:
            // adding "a.png -* b.png" leaves only "b.png" excluded and returns true.
            if (token == "-*") {
                state.excluded.clear();
                cleared = true;
            } else if (add) {
                state.excluded.insert(token);
            } else {
                state.excluded.erase(token);
            }
        }
        at = end + 1;
    }
    return cleared;
}

bool IsNotExcluded(const TString& name) {
    // Looks for this exact name only; a file inside an excluded folder is not reported unless it
    // is listed itself.
    return !IsExcludedKey(VirtualKey(name));
}

// ---- walking the index

bool FindNextFile(const TString& folder, TString& cursor, bool recursive) {
    std::string base = VirtualKey(folder);
    // The cursor is the last key given, not an iterator, so the map may change between calls. When
    // nothing is left it keeps that key.
    std::string from = cursor.IsEmpty() ? base : ToStd(cursor);
    TIndexState& state = State();
    TMutexLock lock(state.indexLock);
    auto it = state.names.lower_bound(from);
    // Steps past the key already given. If that key has been removed meanwhile, lower_bound is on
    // the next one already.
    if (it != state.names.end() && cursor.NotEmpty() && it->first == from) ++it;
    for (; it != state.names.end() && StartsWith(it->first, base.c_str()); ++it) {
        // The search starts one past the base so that a slash right after it does not count. For
        // "img", "img/a.png" is given and "img/x/a.png" is skipped.
        if (!recursive && it->first.size() > base.size() + 1 &&
            it->first.find('/', base.size() + 1) != std::string::npos) {
            continue;
        }
        cursor = ToEngine(it->first);
        return true;
    }
    return false;
}

// ---- data folders

int GetDataFolder(bool common, const TString& gameName, char* buffer, size_t size) {
    if (!buffer || gameName.IsEmpty()) return -1;
    std::string base = common ? shim::CommonDataBase() : shim::UserDataBase();
    if (base.empty()) return -1;

    std::string publisher;
    // An unset publisher takes the built-in name, while one set to an empty text drops that folder
    // level.
    if (!HasConfig("publisher")) {
        publisher = "Kestrova";
    } else {
        publisher = shim::ForwardSlashes(ToStd(GetConfig("publisher")));
        while (!publisher.empty() && publisher.back() == '/') publisher.pop_back();
    }
    std::string game = shim::ForwardSlashes(ToStd(gameName));
    // With an empty publisher the inner join ends in "/", and the outer one then adds no second
    // slash.
    std::string folder = JoinPath(JoinPath(base, publisher), game);
    std::string result = folder + "/";
    // Checked before any folder is made, so a call that only asks for the size leaves the disk as
    // it was.
    if (size < result.size() + 1) return static_cast<int>(result.size() + 1);

    unsigned mode = common ? kSharedFolderMode : kPrivateFolderMode;
    if (!common) {
        // A fresh account may lack the whole base; it is the user's own, so make it.
        std::error_code error;
        // Errors here are not reported; whether the game folder can be made below decides the
        // result.
        std::filesystem::create_directories(base, error);
        std::filesystem::permissions(base, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    if (!publisher.empty()) shim::CreateFolder(JoinPath(base, publisher), mode);
    if (!shim::CreateFolder(folder, mode)) return -1;
    // The common folder may belong to another account, so its existence does not prove that this
    // one can write there.
    if (common && !shim::PathAccess(folder, shim::kAccessReadWrite)) return -1;
    return CopyOut(result, buffer, size);
}

int GetDesktopFolder(char* buffer, size_t size) {
    std::string desktop = shim::DesktopFolder();
    if (desktop.empty() || !buffer) return -1;
    return CopyOut(desktop + "/", buffer, size);
}

TString GetFullPath(const TString& path) {
    if (path.IsEmpty()) return TString();
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(ToStd(path)), error);
    if (error) return TString();
    // Dot steps are removed from the text without following links, and the file need not exist:
    // "../b" seen from "/a/c" gives "/a/b".
    return ToEngine(full.lexically_normal().string());
}

std::string SetAsideDamagedFile(const std::string& path) {
    namespace fs = std::filesystem;
    // Tries "x.bad", then "x.bad.1", "x.bad.2" and so on, and returns the name used. The result is
    // empty when every one is taken or the move fails.
    for (int copy = 0; copy < kMaxSetAsideCopies; ++copy) {
        std::string aside = path;
        aside += ".bad";
        if (copy > 0) {
            aside += '.';
            aside += std::to_string(copy);
        }
        std::error_code error;
        // A link is never made over an existing name, so two programs cannot both take one.
        fs::create_hard_link(path, aside, error);
        if (!error) {
            // The new name already holds the data at this point, so dropping the old one completes
            // the move.
            fs::remove(path, error);
            return aside;
        }
        if (error == std::errc::file_exists) continue;
        // A file system without links: look first, then move.
        if (fs::exists(aside, error) || error) continue;
        // rename may replace an existing file, which is why the name was looked up first.
        fs::rename(path, aside, error);
        return error ? std::string() : aside;
    }
    return std::string();
}

// ---- UTF-16

std::unique_ptr<char16_t[]> Utf8ToWide(const TString& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.CStr());
    size_t length = static_cast<size_t>(text.ByteLength());
    // Never more units than bytes, plus the terminator.
    std::unique_ptr<char16_t[]> out(new char16_t[length + 1]);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = p[i];
        // The lead byte tells how many continuation bytes follow. SIZE_MAX marks a byte that
        // cannot lead, which becomes one U+FFFD.
        size_t extra = c < 0x80             ? 0
                       : (c & 0xE0) == 0xC0 ? 1
                       : (c & 0xF0) == 0xE0 ? 2
                       : (c & 0xF8) == 0xF0 ? 3
                                            : SIZE_MAX;
        uint32_t code = 0xFFFD;
        size_t used = 1;
        if (extra == 0) {
            code = c;
        } else if (extra != SIZE_MAX) {
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
            // extra bytes. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
            uint32_t value = c & (0x3Fu >> extra);
            size_t k = 1;
            for (; k <= extra && i + k < length && (p[i + k] & 0xC0) == 0x80; ++k) {
                value = (value << 6) | (p[i + k] & 0x3Fu);
            }
            if (k > extra) code = value;
            // A broken sequence gives one U+FFFD for the bytes that did fit; the byte that broke
            // it is decoded afresh.
            used = k;
        }
        i += used;
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D, the lower ten bits
            // 0x200 give DE00.
            out[n++] = static_cast<char16_t>(0xD800 + (code >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            // Four bytes can hold values above 0x10FFFF, which UTF-16 cannot express.
            out[n++] = static_cast<char16_t>(code > 0x10FFFF ? 0xFFFD : code);
        }
    }
    out[n] = 0;
    return out;
}

TString WideToUtf8(const char16_t* text) {
    TString result;
    if (!text) return result;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t code = text[i];
        // Reading one unit ahead stays in bounds: the current one is not zero, so the next is at
        // worst the terminator, which fails the range test.
        if (code >= 0xD800 && code <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate
        }
        char bytes[4];
        int n = Utf8Encode(code, bytes);
        if (n > 0) result.Append(bytes, n);
    }
    return result;
}

// ---- TDirIterator

struct TDirIterator::TState {
    shim::Directory dir;
};

TDirIterator::TDirIterator() : m_state(new TState) {}
TDirIterator::~TDirIterator() = default;

bool TDirIterator::Open(const TString& folder) {
    return m_state->dir.Open(shim::ForwardSlashes(ToStd(folder)));
}

// Lists what is on disk and not the name map. A null isFolder means that only files are wanted, so
// folders are skipped.
bool TDirIterator::Next(TString& name, bool* isFolder) {
    std::string entry;
    bool folder = false;
    while (m_state->dir.Next(entry, folder)) {
        if (!isFolder && folder) continue;
        if (isFolder) *isFolder = folder;
        name = ToEngine(entry);
        return true;
    }
    return false;
}

void TDirIterator::Close() {
    m_state->dir.Close();
}

}  // namespace QN50

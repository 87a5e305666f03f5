// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/string.h"

namespace QN50 {

// The virtual file system. Every file is named by a virtual path, with "/" between folders ("\" is read
// as "/" everywhere):
//
//   images/logo.png        a file of the asset index (below), found without regard to letter case
//   assets/images/logo.png the same ("assets\" too)
//   user:save/slot1.dat    below the per-user data folder (root + "/" + the rest in lower case)
//   common:scores.dat      below the data folder shared by all users
//   desktop:shot.png       on the user's desktop
//   ::/some/system/path    a path of the operating system, taken as it stands; it must be readable, so a
//                          new file cannot be made this way. When no file has that exact name, each part is
//                          matched without regard to case.
//   buffer:                a new in-memory text buffer (TFile::Open only)
//
// The index maps the lower-cased names of the files below the asset folder, below the user and common
// data folders (as "user:..." and "common:...") and inside pack archives to where their bytes are; on disk
// the index keeps each file's real name. Names resolved through "user:", "common:" and "desktop:" are
// added to it as they are first used. Files named by the exclusion list are hidden from the index scan and
// from reading through "user:", "common:", "desktop:" and asset names. A data-folder name stays inside its
// folder: one whose real path (".." steps and symbolic links followed) lies outside resolves to nothing and
// is said once in the log ("File name "user:..." leads out of the folder ... and is refused"), and the scan
// of a data folder passes over its links that lead elsewhere.
//
// Threads: every function here may be called from any thread; the index has its own lock.

// Sets the three data folders (kept as given, in their own letter case, without trailing "/"). An empty
// root disables its prefix: its names then resolve to nothing.
void SetFileSystemRoots(const TString& userRoot, const TString& commonRoot, const TString& desktopRoot);
TString GetUserRoot();
TString GetCommonRoot();
TString GetDesktopRoot();

// What a virtual name leads to: an operating-system path, a memory-block name ("&address,size") or a
// pack-member name ("@pack:offset,size"); empty when it cannot be resolved. mustExist is set for reading:
// the name must then be indexed, or name a file that may be read (and written, for the data folders), and
// must not be excluded.
TString ResolvePath(const TString& name, bool mustExist);
// ResolvePath with mustExist gives a result.
bool FileExists(const TString& path);
bool FileExists(const char* path);

// Makes a block of memory readable under a name, replacing what the name led to. The block is not copied
// and must stay valid while the name is registered; a null address removes the name instead.
void RegisterMemoryFile(const TString& name, const void* address, size_t size);
// Empties the whole index, memory files included.
void ClearMemoryFiles();
// Forgets everything an engine run gave the file system (at engine teardown): the index, the pack list,
// the exclusion list and the three data folders. Streams still open on pack members keep reading.
void ResetFileSystem();

// Builds the index at start-up, relative to the current folder: reads the exclusion list from "final.txt"
// ("foreview.txt" with the setting "foreview" on) when it is under 100000 bytes, scans "assets" (mounting
// its pack archives first), then, unless the setting "activex" is "1", the user and common roots.
void BuildFileIndex();
// Adds one folder tree to the index. Without a prefix (or with "."), names are the paths below the asset
// folder (a leading "assets/" is dropped from the folder to find them) and the folder's pack archives are
// mounted first, so loose files override their members; with a prefix ("user:") names are that prefix
// plus the path below the folder. ".svn" folders are skipped.
void ScanFolder(const TString& folder, const TString& prefix);

// Reads an exclusion-list file of the operating system when it is shorter than 100000 bytes; a missing or
// longer file is ignored. True when the list was read.
bool ReadExclusionFile(const TString& path);
// Updates the exclusion list from a text of names separated by blanks, tabs and line ends (lower-cased
// as they are taken): each name is added (add true) or removed; the token "-*" empties the list. True
// when "-*" occurred.
bool ParseExclusionList(const TString& text, bool add);
// The name (any case) is not on the exclusion list.
bool IsNotExcluded(const TString& name);

// Walks the index in name order below a virtual folder ("strings/", "user:"): the next name after cursor
// (from the start of the folder when cursor is empty) is stored in cursor. Without recursive, names in
// subfolders are passed over. False when no name is left.
bool FindNextFile(const TString& folder, TString& cursor, bool recursive);

// The per-user (common false) or all-users data folder for a game: base + publisher folder + game name
// + "/", made when missing. The publisher folder is the setting "publisher" + "/", nothing when that
// setting is present but empty, "Kestrova/" when it is absent. The shared folder is used only where it can
// be written. Gives 0 with the folder in buffer; the needed size (terminator included) when size is too
// small (nothing is made then); -1 on failure (no base folder, no game name or buffer, a folder that
// cannot be made).
int GetDataFolder(bool common, const TString& gameName, char* buffer, size_t size);
// The user's desktop folder with a trailing "/"; 0 when it fits the buffer, the needed size when not, -1
// when there is none.
int GetDesktopFolder(char* buffer, size_t size);

// The absolute, normalised form of a path (the file need not exist); empty on failure.
TString GetFullPath(const TString& path);

// Moves a file that cannot be read aside for whoever wants to look into it, to the first free name of
// path + ".bad", ".bad.1", ".bad.2" ... ".bad.N" with N below kMaxSetAsideCopies: an earlier copy is never
// replaced. Gives the new operating-system path, or empty when the file stays where it is (every name
// taken, or the move failed). path is an operating-system path.
constexpr int kMaxSetAsideCopies = 100;
std::string SetAsideDamagedFile(const std::string& path);

// UTF-16 forms of the engine's UTF-8 text, for interfaces that want them. A malformed sequence becomes
// U+FFFD.
std::unique_ptr<char16_t[]> Utf8ToWide(const TString& text);
TString WideToUtf8(const char16_t* text);

// A walk over one folder of the operating system.
class TDirIterator {
public:
    TDirIterator();
    ~TDirIterator();

    TDirIterator(const TDirIterator&) = delete;
    TDirIterator& operator=(const TDirIterator&) = delete;

    // Starts the walk ("a/" and "a" name the same folder); a folder that cannot be read gives an empty walk.
    bool Open(const TString& folder);
    // The next entry. Without isFolder only files are given; with it every entry (but "." and "..") and
    // whether it is a folder. False when the walk is finished.
    bool Next(TString& name, bool* isFolder = nullptr);
    void Close();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "shim/win/path_resolver.h"

#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "shim/win/directory.h"

namespace shim {

namespace {

// Finds files whose names may differ from the disk in letter case or slashes, and tells whether a
// path stays inside a folder once its links are followed. ResolvePathCase walks a path component
// by component, taking the exact name first and listing the folder only when there is none.
// RealPathOf follows links itself, so that it can also answer for names that do not exist.
// ResolvePathCaseInside joins the two, checking each component it finds against the folder's real
// path before looking up the next. Existence is tested with lstat, so a link counts as present
// even when its target is missing.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of the folder whose name equals the wanted one without regard to case; empty when none.
std::string MatchInFolder(const std::string& folder, const std::string& wanted) {
    Directory dir;
    if (!dir.Open(folder)) return std::string();
    std::string best;
    std::string name;
    bool isFolder = false;
    while (dir.Next(name, isFolder)) {
        // Of several matches the smallest in byte order is kept: "Data" wins over "data" whichever
        // is listed first.
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0 && (best.empty() || name < best)) best = name;
    }
    return best;
}

std::string Join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    // An empty folder gets no slash, or a relative path would turn into an absolute one.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

bool PathAccess(const std::string& path, int mode) {
    if (path.empty()) return false;
    // F_OK is 0, so mode 0 tests existence alone and mode 6 asks for reading and writing. Unlike
    // Exists, access follows links, so a link without a target fails.
    int how = F_OK;
    if (mode & 4) how |= R_OK;
    if (mode & 2) how |= W_OK;
    return access(path.c_str(), how) == 0;
}

std::string ForwardSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string ResolvePathCase(const std::string& path) {
    std::string wanted = ForwardSlashes(path);
    if (wanted.empty()) return std::string();
    // A path that exists as written comes back without any listing, its "//" and "." included.
    if (Exists(wanted)) return wanted;

    const bool absolute = wanted[0] == '/';
    std::string resolved(absolute ? 1 : 0, '/');
    size_t start = absolute ? 1 : 0;
    // The last component sets start to size + 1, which ends the loop. A trailing "/" leaves an
    // empty part that is skipped.
    while (start <= wanted.size()) {
        size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        std::string part = wanted.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;  // "a//b" and "a/./b" name the same folder

        std::string candidate = Join(resolved, part);
        // ".." is joined as it stands and never matched against a listing.
        if (part != ".." && !Exists(candidate)) {
            // An empty prefix means the current folder, listed as "." but not written into the
            // result.
            std::string match = MatchInFolder(resolved.empty() ? std::string(".") : resolved, part);
            if (match.empty()) return std::string();
            candidate = Join(resolved, match);
        }
        resolved = candidate;
    }
    return resolved;
}

std::string RealPathOf(const std::string& path) {
    if (path.empty()) return std::string();
    // `resolved` is always a real path ("" standing for the root): each of its components is a folder that
    // is no link, or a name that does not exist.
    std::string resolved;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
        resolved = cwd;
        // The root is held as "", so that adding "/" and a name gives "/a" and not "//a".
        if (resolved == "/") resolved.clear();
    }
    std::deque<std::string> pending;
    auto queue = [&pending](const std::string& text) {
        std::deque<std::string> parts;
        for (size_t b = 0; b <= text.size();) {
            size_t e = text.find('/', b);
            if (e == std::string::npos) e = text.size();
            if (e > b) parts.push_back(text.substr(b, e - b));
            b = e + 1;
        }
        // The new parts go in front of what is still pending: in "/a/b" with "a" linking to "c/d",
        // the queue becomes c, d, b.
        pending.insert(pending.begin(), parts.begin(), parts.end());
    };
    queue(path);
    // As many links as the system follows in one name.
    int links = 40;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // As the path so far holds no links, cutting its last component gives the true parent:
            // "/a/b" becomes "/a", "/a" becomes "", and the root stays the root.
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string candidate = resolved + "/" + part;
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = candidate;
            continue;
        }
        // The 41st link gives up, which is what ends a loop of links.
        if (--links < 0) return std::string();
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
        // readlink cuts a long target without an error, so a completely filled buffer counts as a
        // failure.
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::string();
        target.resize(static_cast<size_t>(length));
        // A relative target goes on from the folder holding the link, since the link's own name
        // was never added.
        if (target[0] == '/') resolved.clear();
        queue(target);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

namespace {

// The folder's real path ending in '/'; empty when it has none.
std::string RealBase(const std::string& folder) {
    std::string base = RealPathOf(folder);
    // The closing slash keeps "/data2/a" from passing as inside "/data".
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// The path's real path lies below the real folder `base` (from RealBase).
bool InsideBase(const std::string& path, const std::string& base) {
    if (base.empty()) return false;
    const std::string real = RealPathOf(path);
    return !real.empty() && real.size() > base.size() && real.compare(0, base.size(), base) == 0;
}

}  // namespace

bool PathInsideFolder(const std::string& path, const std::string& folder) {
    return InsideBase(path, RealBase(folder));
}

bool ResolvePathCaseInside(const std::string& folder, const std::string& relative, std::string& path) {
    // The folder's own real path, looked up once for every step below.
    const std::string base = RealBase(folder);
    // The result is built in place, so it holds a partial path when the answer is false.
    path = folder;
    bool found = true;
    for (size_t b = 0; b <= relative.size();) {
        size_t e = relative.find('/', b);
        if (e == std::string::npos) e = relative.size();
        const std::string part = relative.substr(b, e - b);
        b = e + 1;
        if (part.empty()) continue;
        std::string candidate = Join(path, part);
        // After the first miss the remaining components are joined without any lookup.
        if (found && !Exists(candidate)) {
            const std::string match = MatchInFolder(path, part);
            if (match.empty()) {
                found = false;
            } else {
                candidate = Join(path, match);
            }
        }
        if (found && !InsideBase(candidate, base)) return false;
        path = candidate;
    }
    // This covers the components that were not found. An empty `relative` fails here, as the
    // folder is not inside itself.
    return InsideBase(path, base);
}

}  // namespace shim

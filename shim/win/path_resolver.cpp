// SPDX-License-Identifier: MIT
#include "shim/win/path_resolver.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shim/win/directory.h"

namespace shim {

namespace {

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
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0 && (best.empty() || name < best)) best = name;
    }
    return best;
}

std::string Join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

bool PathAccess(const std::string& path, int mode) {
    if (path.empty()) return false;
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
    if (Exists(wanted)) return wanted;

    const bool absolute = wanted[0] == '/';
    std::string resolved(absolute ? 1 : 0, '/');
    size_t start = absolute ? 1 : 0;
    while (start <= wanted.size()) {
        size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        std::string part = wanted.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;  // "a//b" and "a/./b" name the same folder

        std::string candidate = Join(resolved, part);
        if (part != ".." && !Exists(candidate)) {
            std::string match = MatchInFolder(resolved.empty() ? std::string(".") : resolved, part);
            if (match.empty()) return std::string();
            candidate = Join(resolved, match);
        }
        resolved = candidate;
    }
    return resolved;
}

}  // namespace shim

// SPDX-License-Identifier: MIT
#include "player/script/script_host.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zp {

namespace fs = std::filesystem;

namespace {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The entry of `dir` named `component`, as written or else without regard to case; empty when none.
fs::path FindEntry(const fs::path& dir, const std::string& component) {
    std::error_code ec;
    fs::path exact = dir / component;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    fs::directory_iterator it(dir, ec), end;
    while (!ec && it != end) {
        std::string entry = it->path().filename().string();
        if (SameIgnoringAsciiCase(entry, component)) return it->path();
        it.increment(ec);
    }
    return {};
}

}  // namespace

std::string TScriptHost::GetText(const std::string&) {
    return {};
}

int TScriptHost::ReadScriptFile(const std::string& name, std::string& identity, std::string& content) {
    return ReadScriptFileIn(".", name, identity, content);
}

int ReadScriptFileIn(const std::string& folder, const std::string& name, std::string& identity,
                     std::string& content) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty()) return ENOENT;
    if (path[0] == '/' || (path.size() > 1 && path[1] == ':')) return EACCES;

    std::vector<std::string> parts;
    size_t b = 0;
    while (b <= path.size()) {
        size_t e = path.find('/', b);
        if (e == std::string::npos) e = path.size();
        std::string part = path.substr(b, e - b);
        if (part == "..") {
            if (parts.empty()) return EACCES;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        b = e + 1;
    }
    if (parts.empty()) return EISDIR;

    fs::path resolved = folder;
    for (const std::string& part : parts) {
        fs::path next = FindEntry(resolved, part);
        if (next.empty()) return ENOENT;
        resolved = next;
    }

    std::error_code ec;
    fs::file_status st = fs::status(resolved, ec);
    if (ec || st.type() == fs::file_type::not_found) return ENOENT;
    if (st.type() == fs::file_type::directory) return EISDIR;
    if (st.type() != fs::file_type::regular) return EACCES;
    uintmax_t size = fs::file_size(resolved, ec);
    if (ec) return EIO;
    if (size > kMaxScriptFileSize) return EFBIG;

    FILE* f = std::fopen(resolved.c_str(), "rb");
    if (!f) return errno != 0 ? errno : EIO;
    content.assign(static_cast<size_t>(size), '\0');
    size_t got = std::fread(content.data(), 1, content.size(), f);
    std::fclose(f);
    content.resize(got);

    fs::path canonical = fs::weakly_canonical(resolved, ec);
    identity = ec ? resolved.string() : canonical.string();
    return 0;
}

}  // namespace zp

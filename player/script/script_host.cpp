// SPDX-License-Identifier: MIT
#include "player/script/script_host.h"

#include "shim/win/path_resolver.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zp {

namespace fs = std::filesystem;

std::string TScriptHost::GetText(const std::string&) {
    return {};
}

int TScriptHost::ReadScriptFile(const std::string& name, std::string& identity, std::string& content) {
    return ReadScriptFileIn(".", name, identity, content);
}

int ReadScriptFileIn(const std::string& folder, const std::string& name, std::string& identity,
                     std::string& content) {
    const std::string path = shim::ForwardSlashes(name);
    if (path.empty()) return ENOENT;
    if (path[0] == '/' || (path.size() > 1 && path[1] == ':')) return EACCES;
    // Names stay inside the folder: ".." may climb only within it.
    std::vector<std::string> parts;
    for (size_t b = 0; b <= path.size();) {
        size_t e = path.find('/', b);
        if (e == std::string::npos) e = path.size();
        std::string part = path.substr(b, e - b);
        b = e + 1;
        if (part == "..") {
            if (parts.empty()) return EACCES;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty()) return EISDIR;
    std::string wanted = folder;
    for (const std::string& part : parts) wanted += "/" + part;
    const fs::path resolved = shim::ResolvePathCase(wanted);
    if (resolved.empty()) return ENOENT;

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

// SPDX-License-Identifier: MIT
#include "player/script/script_host.h"

#include "player/script/script_element.h"
#include "shim/win/locale_info.h"
#include "shim/win/path_resolver.h"
#include "shim/win/web_page.h"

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

double TScriptHost::Now() {
    return DateTimeOf(shim::CurrentLocalTime());
}

const TFormatSettings& TScriptHost::FormatSettings() {
    // Built on the first call and shared by every host that keeps this default; a later change of
    // the locale is not picked up.
    static const TFormatSettings settings = FormatSettingsFromLocale(shim::UserLocaleFormats());
    return settings;
}

bool TScriptHost::OpenWebPage(const std::string& address) {
    return shim::OpenWebPage(address);
}

int ResolveFileInFolder(const std::string& folder, const std::string& name, std::string& path) {
    // Converted first, so the checks and the splitting below deal with one separator only.
    const std::string slashed = shim::ForwardSlashes(name);
    if (folder.empty() || slashed.empty()) return ENOENT;
    if (slashed[0] == '/' || (slashed.size() > 1 && slashed[1] == ':')) return EACCES;
    // Names stay inside the folder: ".." may climb only within it.
    std::vector<std::string> parts;
    // The bound includes the end of the string, so the last part is handled by the same loop; its
    // `b` then lies past the end and stops it.
    for (size_t b = 0; b <= slashed.size();) {
        size_t e = slashed.find('/', b);
        if (e == std::string::npos) e = slashed.size();
        std::string part = slashed.substr(b, e - b);
        b = e + 1;
        if (part == "..") {
            // "A/../B" pops A and leaves B, while "A/../../B" finds nothing left to pop and is
            // refused.
            if (parts.empty()) return EACCES;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
    }
    // Names such as "." or "A/.." cancel out to the folder itself.
    if (parts.empty()) return EISDIR;
    std::string relative;
    for (const std::string& part : parts) relative += (relative.empty() ? "" : "/") + part;
    // Links inside the folder, to a folder or to the file itself, must not lead out of it.
    if (!shim::ResolvePathCaseInside(folder, relative, path)) return EACCES;
    // Only the last component may be missing: the folder and the folders on the way must be there.
    std::error_code ec;
    // A missing file still gives 0, so callers must test for it themselves, as ReadScriptFileIn
    // does.
    if (!fs::is_directory(fs::path(path).parent_path(), ec)) return ENOENT;
    return 0;
}

int ReadScriptFileIn(const std::string& folder, const std::string& name, std::string& identity,
                     std::string& content) {
    std::string resolved;
    const int err = ResolveFileInFolder(folder, name, resolved);
    if (err != 0) return err;

    std::error_code ec;
    fs::file_status st = fs::status(resolved, ec);
    if (ec || st.type() == fs::file_type::not_found) return ENOENT;
    if (st.type() == fs::file_type::directory) return EISDIR;
    // Checked before fopen, since opening a pipe could block until a writer comes.
    if (st.type() != fs::file_type::regular) return EACCES;
    uintmax_t size = fs::file_size(resolved, ec);
    if (ec) return EIO;
    // Tested before the buffer is allocated; a file of exactly 16 MiB is still read.
    if (size > kMaxScriptFileSize) return EFBIG;

    FILE* f = std::fopen(resolved.c_str(), "rb");
    if (!f) return errno != 0 ? errno : EIO;
    content.assign(static_cast<size_t>(size), '\0');
    size_t got = std::fread(content.data(), 1, content.size(), f);
    std::fclose(f);
    // Cuts the zero padding when fewer bytes arrived than the size promised.
    content.resize(got);

    // Follows links and removes dots, so two routes to one file compare equal; if that fails, the
    // resolved path serves instead.
    fs::path canonical = fs::weakly_canonical(resolved, ec);
    identity = ec ? resolved : canonical.string();
    return 0;
}

uint32_t ReadImagePixel(const TScriptElement* image, int64_t frame, int64_t x, int64_t y) {
    TImagePicture picture;
    if (!image || !image->ImagePicture(picture)) return 0;
    // Compared as 64-bit values before the casts below: a frame of 4294967296 is refused here,
    // where a cast to int first would turn it into 0. A width of 10 admits x from 0 to 9.
    if (frame < 0 || frame >= picture.Frames || x < 0 || x >= picture.Width || y < 0 || y >= picture.Height)
        return 0;
    return image->PictureArgb(static_cast<int>(frame), static_cast<int>(x), static_cast<int>(y));
}

}  // namespace zp

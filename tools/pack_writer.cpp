// SPDX-License-Identifier: MIT
#include "tools/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace packtool {

namespace {

namespace fs = std::filesystem;

// Shifting the value out low byte first gives the same bytes on a host of either byte order: 258
// (0x102) becomes 02 01 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool BuildPack(const std::vector<PackMember>& members, const PackFaults& faults, std::string& pack,
               std::string& error) {
    // Four magic bytes and the four-byte count. The loop adds the size of each record, so the
    // first member's offset is known before anything is written.
    size_t directory = 8;
    for (const PackMember& member : members) {
        if (member.name.empty() || member.name.size() > 255) {
            error = "member name empty or longer than 255 bytes: " + member.name;
            return false;
        }
        // Length byte, name, then two 32-bit numbers: a single member with a 5-byte name takes 14
        // bytes here, and its data starts at 22.
        directory += 1 + member.name.size() + 8;
    }
    size_t total = directory;
    for (const PackMember& member : members) total += member.bytes.size();
    if (total > UINT32_MAX) {
        error = "pack larger than 4 GiB";
        return false;
    }

    pack.clear();
    pack += faults.badMagic ? "KVPX" : "KVPK";
    int64_t count = faults.declaredCount >= 0 ? faults.declaredCount : static_cast<int64_t>(members.size());
    PutU32(pack, static_cast<uint32_t>(count));
    size_t offset = directory;
    for (size_t i = 0; i < members.size(); ++i) {
        const PackMember& member = members[i];
        pack += static_cast<char>(member.name.size());
        pack += member.name;
        bool pastEnd = faults.offsetPastEnd && i + 1 == members.size();
        PutU32(pack, static_cast<uint32_t>(pastEnd ? total + 1 : offset));
        PutU32(pack, static_cast<uint32_t>(member.bytes.size()));
        // Offsets follow the order in which the last loop appends the bytes, so both loops must
        // walk the members alike.
        offset += member.bytes.size();
    }
    for (const PackMember& member : members) pack += member.bytes;
    if (faults.truncateAt < pack.size()) pack.resize(faults.truncateAt);
    return true;
}

bool CollectFolder(const std::string& folder, std::vector<PackMember>& members, std::string& error) {
    std::error_code code;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, code);
    if (code) {
        error = folder + ": " + code.message();
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(code)) {
        // A failed step turns into an error after the loop, so a partial list is not taken for the
        // whole folder.
        if (code) break;
        if (it->is_directory() && it->path().filename() == ".svn") {
            // The continue still runs the increment, which would enter the folder without this.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        PackMember member;
        member.name = fs::relative(it->path(), folder).generic_string();
        member.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set and stops here instead of becoming
        // an empty member.
        if (!in.good() && !in.eof()) {
            error = it->path().string() + ": cannot be read";
            return false;
        }
        members.push_back(std::move(member));
    }
    if (code) {
        error = folder + ": " + code.message();
        return false;
    }
    // The file system lists entries in no fixed order.
    std::sort(members.begin(), members.end(),
              [](const PackMember& a, const PackMember& b) { return a.name < b.name; });
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::error_code ignored;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ignored);
    std::string temporary = path + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closing flushes buffered bytes, so its result counts too. It stands first in the condition
    // so that the file is closed even after a short write.
    if (out) ok = std::fclose(out) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        error = path + ": cannot be written";
    }
    return ok;
}

}  // namespace packtool

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zp {

// A settings text in the private-profile form read into memory for look-ups: "[Section]" lines, then
// "Key=Value" lines; names match without regard to ASCII case, the first "=" splits key and value, both are
// trimmed of blanks and one pair of matching quotes around a value is taken off. The first section of a name
// and the first key of a name in it count.
//
// The file is UTF-16 (little-endian) when it begins with its byte-order mark, otherwise UTF-8. Values are
// kept whole, however long.
class TTextTable {
public:
    // Files above this size are not read.
    static constexpr size_t kMaxFileSize = 16u << 20;

    // False (and an empty table) when the file is missing, unreadable or too large.
    bool Load(const std::string& path);
    // The bytes of such a file: UTF-16 after its byte-order mark, else UTF-8.
    void LoadFile(std::string_view bytes);
    void LoadText(std::string_view utf8);
    // The value as UTF-8; false when the section or the key is absent.
    bool Lookup(std::string_view section, std::string_view key, std::string& value) const;

private:
    struct TEntry {
        int SectionNo;  // which "[...]" line the key follows
        std::string Section, Key, Value;
    };
    std::vector<TEntry> entries_;
};

// The text of a language-file id: the id is split at its first "." into section and key (trimmed); an id
// without "." has the section "Default". False when the section or the key comes out empty.
bool SplitTextId(std::string_view id, std::string& section, std::string& key);

}  // namespace zp

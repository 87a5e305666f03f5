// SPDX-License-Identifier: MIT
#include "player/scene/text_table.h"

#include "player/scene/convert.h"
#include "player/scene/file_util.h"
#include "player/script/wide_text.h"

namespace zp {

namespace {

// Parses a settings text into a flat list of entries and answers look-ups by scanning that list.
// Load reads the file, LoadFile brings its bytes to UTF-8 and LoadText splits them into lines,
// replacing whatever the table held. Each entry carries the number of its section line, which
// keeps two sections of the same name apart. Lines end at a line feed, and Trim takes off the
// carriage return that may stand before it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Both byte-order marks are removed, so they cannot become part of the first line. In UTF-16 the
// low byte comes first: FF FE 41 00 gives "A". An odd last byte is dropped.
std::string Utf8OfFile(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        wide.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        return Utf8FromWide(wide);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return std::string(bytes.substr(3));
    return std::string(bytes);
}

}  // namespace

bool TTextTable::Load(const std::string& path) {
    entries_.clear();
    std::string bytes;
    if (!ReadWholeFile(path, kMaxFileSize, bytes)) return false;
    LoadFile(bytes);
    return true;
}

void TTextTable::LoadFile(std::string_view bytes) {
    LoadText(Utf8OfFile(bytes));
}

void TTextTable::LoadText(std::string_view text) {
    entries_.clear();
    std::string section;
    // It stays -1 until the first section line, and keys met before that are ignored.
    int sectionNo = -1;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // Text after the bracket is ignored: "[ Main ] x" gives "Main". Without a closing
            // bracket the rest of the line is the name.
            section = std::string(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
            ++sectionNo;
            continue;
        }
        const size_t eq = line.find('=');
        if (sectionNo < 0 || eq == std::string_view::npos) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // Blanks were trimmed before the quotes come off, so blanks inside the quotes survive. The
        // size test keeps a lone quote, which is both first and last character, from counting as a
        // pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        entries_.push_back({sectionNo, section, std::string(Trim(line.substr(0, eq))), std::string(value)});
    }
}

bool TTextTable::Lookup(std::string_view section, std::string_view key, std::string& value) const {
    // The first section of the name counts: keys of a later section of the same name are not looked at.
    int found = -1;
    // Once a section matches, its number is fixed. With [A] x=1, [B] y=2, [A] y=3, looking up y in
    // A fixes section 0 and fails, although the third section has the key.
    for (const TEntry& e : entries_) {
        if (found < 0 && EqualNoCase(e.Section, section)) found = e.SectionNo;
        if (e.SectionNo != found) continue;
        if (EqualNoCase(e.Key, key)) {
            value = e.Value;
            return true;
        }
    }
    return false;
}

// Only the first dot splits: "Menu.Start.Title" gives section "Menu" and key "Start.Title". Both
// outputs are written even when the result is false.
bool SplitTextId(std::string_view id, std::string& section, std::string& key) {
    const size_t dot = id.find('.');
    if (dot == std::string_view::npos) {
        section = "Default";
        key = std::string(Trim(id));
    } else {
        section = std::string(Trim(id.substr(0, dot)));
        key = std::string(Trim(id.substr(dot + 1)));
    }
    return !section.empty() && !key.empty();
}

}  // namespace zp

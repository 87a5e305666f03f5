// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shim {

// A settings file in the private-profile form: "[Section]" lines, then "Key=Value" lines. Section and key
// names match without regard to ASCII letter case; the first "=" of a line splits key and value, and both
// are trimmed of blanks. Reading a value takes off one pair of matching quotes around it. The first section
// of a name and the first key of a name within it are the ones that count.
//
// The file is read when the object is made (a missing file is an empty one) and every write reaches the
// disk at once, through a temporary file renamed over the old one (SaveFileAtomically), so a full disk or
// an interrupted write loses nothing.
// Lines the object does not change keep their bytes.
class IniFile {
public:
    // Files above this size are not read (the object then starts empty and refuses writes, so a file it
    // could not understand is never replaced).
    static constexpr size_t kMaxFileSize = 16u << 20;

    explicit IniFile(std::string path);

    const std::string& Path() const { return m_path; }
    // False when the file exists but could not be read (too large, unreadable).
    bool IsReadable() const { return m_readable; }

    // Reads the file again (another program may have written it).
    void Reload();

    // The value of the key; `fallback` (without its trailing blanks) when the section or the key is absent.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // True when the section holds the key.
    bool HasKey(std::string_view section, std::string_view key) const;
    // Stores the value: replaces the key's line, or adds the key after the section's last entry, or adds
    // the section at the end of the file. Section and key names must not be empty, hold no line breaks,
    // and the key no "="; the value holds no line breaks. False when refused or when the file could not be
    // written (the object and the file then keep what the file holds; the first such failure of a file in
    // a run is logged, with its reason).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text;  // without the line end
    };
    // Index range [first, end) of the section's lines after its header; false when absent.
    bool FindSection(std::string_view section, size_t& first, size_t& end) const;
    // Index of the key's line within [first, end); -1 when absent.
    long FindKey(std::string_view key, size_t first, size_t end) const;
    bool Save(const std::vector<Line>& lines) const;

    std::string m_path;
    std::vector<Line> m_lines;
    bool m_bom = false;
    bool m_readable = true;
};

}  // namespace shim

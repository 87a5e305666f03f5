// SPDX-License-Identifier: MIT
#include "shim/win/ini_file.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "shim/log/log.h"
#include "shim/win/atomic_file.h"

namespace shim {

namespace {

// The UTF-8 byte order mark. Reload takes it off so that a header on the first line begins with
// "[", and Save puts it back when m_bom is set.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only a to z, by subtracting 32 ('a' is 97, 'A' is 65). Bytes outside ASCII must match
// exactly, and the locale plays no part.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The name of a "[Section]" line, or false when the line is no section header.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    const size_t close = line.find(']');
    // Without a "]" the rest of the line is the name; with one, whatever follows it is ignored. "
    // [ Video ] x" gives "Video".
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// Key and value of an entry line; a line without "=" is a key with an empty value. False for blank lines.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    // Splitting at the first "=" lets values contain more of them: "a = b=c" gives key "a" and
    // value "b=c".
    const size_t eq = line.find('=');
    key = Trim(eq == std::string_view::npos ? line : line.substr(0, eq));
    value = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
    return !Trim(line).empty();
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// True only when the contents were read. `readable` separates the failures: a missing file leaves
// it true, so the object starts empty and WriteString may create the file; other failures make it
// false, and WriteString then refuses.
bool ReadWholeFile(const std::string& path, std::string& content, bool& readable) {
    readable = true;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist there
        // either.
        readable = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > IniFile::kMaxFileSize) {
        std::fclose(f);
        readable = false;
        return false;
    }
    content.assign(static_cast<size_t>(info.st_size), '\0');
    const size_t got = std::fread(content.data(), 1, content.size(), f);
    readable = std::ferror(f) == 0;
    std::fclose(f);
    // The file may have become shorter since fstat; this cuts off the zeros that were not
    // overwritten.
    content.resize(got);
    return readable;
}

}  // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    Reload();
}

// The old lines go before the read, so after a failed read the object is empty and does not show
// stale values.
void IniFile::Reload() {
    m_lines.clear();
    m_bom = false;
    std::string content;
    if (!ReadWholeFile(m_path, content, m_readable)) return;
    std::string_view rest(content);
    if (rest.substr(0, kBom.size()) == kBom) {
        m_bom = true;
        rest.remove_prefix(kBom.size());
    }
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // After a final line feed nothing is left, so "a=1\n" gives one line and no empty second
        // one.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_lines.push_back(Line{std::string(line)});
    }
}

// For the lines "[A]", "x=1", "[B]", section A gives first 1 and end 2. A header with no lines
// below it gives first equal to end, an empty range that is still a found section.
bool IniFile::FindSection(std::string_view section, size_t& first, size_t& end) const {
    const std::string_view wanted = Trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(m_lines[i].text, name) || !SameName(name, wanted)) continue;
        first = i + 1;
        end = first;
        std::string_view ignored;
        while (end < m_lines.size() && !SectionName(m_lines[end].text, ignored)) ++end;
        return true;
    }
    return false;
}

long IniFile::FindKey(std::string_view key, size_t first, size_t end) const {
    const std::string_view wanted = Trim(key);
    for (size_t i = first; i < end; ++i) {
        std::string_view k, v;
        // A line such as ";a=1" has the key ";a", so it does not answer for "a".
        if (SplitEntry(m_lines[i].text, k, v) && SameName(k, wanted)) return static_cast<long>(i);
    }
    return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    size_t first, end;
    long at;
    // The order of the tests matters: first and end are set only when FindSection returns true,
    // and FindKey needs them.
    if (!FindSection(section, first, end) || (at = FindKey(key, first, end)) < 0) {
        while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
        return std::string(fallback);
    }
    std::string_view k, value;
    SplitEntry(m_lines[static_cast<size_t>(at)].text, k, value);
    // The size test keeps a lone quote from serving as both ends of a pair. Blanks inside the
    // quotes survive, because trimming was done before the quotes come off.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    size_t first, end;
    return FindSection(section, first, end) && FindKey(key, first, end) >= 0;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // Saving after an unreadable load would replace the file with an almost empty one, hence the
    // m_readable test. A line break in any part would start another line, and a "]" in the section
    // or "=" in the key would cut the name short when it is read back.
    if (!m_readable || section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        HasLineBreak(value))
        return false;

    // The change is made on a copy, and m_lines takes it over only once Save has succeeded, so a
    // failed save leaves the object as it was.
    std::vector<Line> lines = m_lines;
    size_t first, end;
    if (FindSection(section, first, end)) {
        const long at = FindKey(key, first, end);
        if (at >= 0) {
            // The key keeps the spelling the file gave it.
            std::string_view k, v;
            SplitEntry(lines[static_cast<size_t>(at)].text, k, v);
            // k points into the string being replaced, so the new text must be complete before it
            // is assigned, as it is here.
            lines[static_cast<size_t>(at)].text = std::string(k) + "=" + std::string(value);
        } else {
            size_t insert = first;
            // Finds the place after the last line that is not blank, so the blank lines before the
            // next section stay below the new key. With "[A]", "x=1", "", "[B]" the range is 1 to
            // 3 and the key goes in at 2.
            for (size_t i = first; i < end; ++i)
                if (!Trim(lines[i].text).empty()) insert = i + 1;
            lines.insert(lines.begin() + static_cast<long>(insert),
                         Line{std::string(key) + "=" + std::string(value)});
        }
    } else {
        // One blank line parts the new section from the text above it, unless the file is empty or
        // already ends with a blank line.
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Line{});
        std::string header(1, '[');  // built by appending: GCC 12 warns falsely about "[" + string at -O3
        header.append(section).push_back(']');
        lines.push_back(Line{std::move(header)});
        lines.push_back(Line{std::string(key) + "=" + std::string(value)});
    }
    if (!Save(lines)) return false;
    m_lines = std::move(lines);
    return true;
}

bool IniFile::Save(const std::vector<Line>& lines) const {
    std::string content;
    if (m_bom) content.append(kBom);
    for (const Line& line : lines) {
        content += line.text;
        content += "\r\n";
    }
    const TSaveError error = SaveFileAtomically(m_path, content);
    if (!error.Failed()) return true;
    // The program's log is this hook; a setting that keeps failing is said once.
    if (FirstSaveFailure(m_path))
        Log("Settings file %s could not be saved: %s; it keeps its previous contents", m_path.c_str(),
            error.Text().c_str());
    return false;
}

}  // namespace shim

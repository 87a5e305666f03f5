// SPDX-License-Identifier: MIT
#include "engine/ui/text/string_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "engine/files/xml_file.h"
#include "engine/files/xml_guard.h"

namespace QN50 {

namespace {

// Reads labels and their texts from the rows of an XML spreadsheet and turns a label into display
// text. AddFile takes the first two cells of a row as label and text, decodes their entities and
// stores them in m_entries, which the lookups share. GetString calls Resolve, which copies the
// text and replaces its percent directives with arguments or other entries. Load empties the table
// first, while AddFile adds to what is there, so files can be layered.
struct TEntity {
    std::string_view name;
    char value;
};
// The names include the semicolon, so an unterminated "&amp" matches nothing and stays as written.
constexpr TEntity kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A cell's text: between the first ">" after "<Data" and the next "<"; npos when there is no cell before
// `limit`. `next` becomes where the next cell is searched from.
bool ReadCell(std::string_view text, size_t from, size_t limit, std::string_view* cell, size_t* next) {
    const size_t data = text.find("<Data", from);
    // Without the limit, a row lacking a cell would take the cell of the row after it.
    if (data == std::string_view::npos || data >= limit) return false;
    const size_t open = text.find('>', data);
    if (open == std::string_view::npos) return false;
    const size_t close = text.find('<', open + 1);
    if (close == std::string_view::npos) return false;
    *cell = text.substr(open + 1, close - open - 1);
    *next = close + 1;
    return true;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// A file that ends before its elements are closed was cut short (and lost the rows after the cut). A whole
// file ends with its root element's end tag, which is checked first; only a file that does not is counted
// through.
bool IsCutShort(std::string_view text) {
    size_t root = 0;
    // Skips declarations and comments that open with "<?" or "<!" to reach the root element;
    // stepping past each "<" keeps the search moving.
    while ((root = text.find('<', root)) != std::string_view::npos && root + 1 < text.size() &&
           (text[root + 1] == '?' || text[root + 1] == '!')) {
        ++root;
    }
    if (root == std::string_view::npos) return false;
    size_t end = root + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // The ">" is left out because white space may stand before it: "</Workbook >" is trimmed,
    // loses its ">", is trimmed again and then ends with "</Workbook".
    const std::string closing = "</" + std::string(text.substr(root + 1, end - root - 1));
    auto trim = [](std::string_view& view) {
        while (!view.empty() &&
               (view.back() == ' ' || view.back() == '\t' || view.back() == '\r' || view.back() == '\n')) {
            view.remove_suffix(1);
        }
    };
    std::string_view rest = text;
    trim(rest);
    if (!rest.empty() && rest.back() == '>') {
        rest.remove_suffix(1);
        trim(rest);
        if (rest.ends_with(closing)) return false;
    }
    int open = 0;
    XmlNestingDepth(text, kXmlMaxDepth, &open);
    return open > 0;
}

}  // namespace

// Decodes in a single pass and never rescans its output, so "&amp;lt;" gives "&lt;" and not "<".
// An entity it cannot decode is kept literally.
TString DecodeXmlEntities(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        std::string_view rest(text + i + 1, length - i - 1);
        bool done = false;
        for (const TEntity& e : kEntities) {
            if (rest.substr(0, e.name.size()) == e.name) {
                out.push_back(e.value);
                i += 1 + e.name.size();
                done = true;
                break;
            }
        }
        if (!done && rest.size() > 1 && rest[0] == '#') {
            const bool hex = rest[1] == 'x' || rest[1] == 'X';
            const size_t digits = hex ? 2 : 1;
            const size_t end = rest.find(';');
            // Needs one to eight characters between the prefix and the semicolon. For "&#x41;",
            // digits is 2 and end is 4, so "41" is read as hex, giving "A", and i moves on by 6.
            if (end != std::string_view::npos && end > digits && end - digits <= 8) {
                std::string number(rest.substr(digits, end - digits));
                char* stop = nullptr;
                const unsigned long code = std::strtoul(number.c_str(), &stop, hex ? 16 : 10);
                char bytes[4];
                // Trailing characters that are not digits leave stop short of the end and reject
                // the number. Code 0 is refused as well, since a zero byte would end the text for
                // readers of CStr().
                const int n = *stop == '\0' ? Utf8Encode(static_cast<uint32_t>(code), bytes) : 0;
                if (n > 0 && code != 0) {
                    out.append(bytes, static_cast<size_t>(n));
                    i += 1 + end + 1;
                    done = true;
                }
            }
        }
        // Copies the "&" alone and goes on with the next byte, so the loop always advances.
        if (!done) out.push_back(text[i++]);
    }
    return TString(out.data(), static_cast<int32_t>(out.size()));
}

// The table is cleared before the file is opened, so a failed load leaves it empty rather than
// keeping the old entries.
bool TStringTable::Load(const TString& fileName) {
    m_entries.clear();
    return AddFile(fileName);
}

// Returns true for an empty file or one without rows, since these merely add nothing; false means
// the file could not be opened or its XML was refused. Entries from earlier files stay unless a
// row here has the same label.
bool TStringTable::AddFile(const TString& fileName) {
    TFile file;
    if (!file.Open(fileName, kFileRead)) return false;
    TXmlText xml;
    switch (ReadXmlDocument(file, fileName, xml)) {
        case EXmlText::kOk:
            break;
        case EXmlText::kEmpty:
            Log(FormatString("String file %s is empty: it adds no labels.", fileName));
            return true;
        case EXmlText::kHeaderCut:
        case EXmlText::kUnreadable:
            Log(FormatString("String file %s is damaged and was not read.", fileName));
            return false;
        case EXmlText::kTooLarge:
        case EXmlText::kTooDeep:
            return false;
    }

    // The label and value views point into this buffer, so xml must outlive the loop; decoding
    // makes the copies that are stored.
    const std::string_view text(xml.bytes.get(), xml.length);
    size_t row = text.find("<Row");
    if (row == std::string_view::npos) {
        Log(FormatString("String file %s holds no rows: it adds no labels.", fileName));
        return true;
    }
    size_t added = 0;
    while (row != std::string_view::npos) {
        const size_t nextRow = text.find("<Row", row + 4);
        const size_t limit = nextRow == std::string_view::npos ? text.size() : nextRow;
        std::string_view label, value;
        size_t next = 0;
        if (ReadCell(text, row, limit, &label, &next) && !label.empty()) {
            size_t unused = 0;
            // A row with a label but no second cell still adds an entry, with empty text, so
            // looking it up succeeds.
            if (!ReadCell(text, next, limit, &value, &unused)) value = std::string_view();
            // Assignment lets a later row or file replace the text of a repeated label.
            m_entries[DecodeXmlEntities(label.data(), label.size())] =
                DecodeXmlEntities(value.data(), value.size());
            ++added;
        }
        row = nextRow;
    }
    // A cut file is only logged: the rows already read stay in the table and the result is still
    // true.
    if (IsCutShort(text)) {
        Log(FormatString("String file %s is cut short: only the %d labels before its end were read.",
                         fileName, static_cast<int>(added)));
    }
    return true;
}

// The pointer refers into the table, so it must not be kept across a Load, which clears the
// entries.
const TString* TStringTable::Find(const TString& label) const {
    auto it = m_entries.find(label);
    return it == m_entries.end() ? nullptr : &it->second;
}

// Expands one level only: inserted text is appended as it stands, so directives inside it are not
// replaced and entries naming each other cannot loop. args must hold five strings. out is written
// only on success.
bool TStringTable::Resolve(const TString& label, const TString* args, TString& out) const {
    const TString* entry = Find(label);
    if (!entry) return false;
    const std::string_view text(entry->CStr(), static_cast<size_t>(entry->ByteLength()));
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            result.push_back(text[i++]);
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            Log(FormatString("Non-matched percent (%%) escape found in string %s, '%s'", *entry, label));
            // An unpaired percent sign is kept together with the rest of the text, and the result
            // still counts as resolved.
            result.append(text.substr(i));
            break;
        }
        const std::string_view directive = text.substr(i + 1, close - i - 1);
        i = close + 1;
        if (directive.empty()) {
            result.push_back('%');
            continue;
        }
        const TString* inserted = nullptr;
        TString resolved;
        if (AllDigits(directive)) {
            // Leading zeros are ignored and a longer number becomes 6, which the range check
            // refuses: "%003%" picks args[2], while "%0%" and "%12%" fail.
            const size_t digits = directive.find_first_not_of('0');
            const size_t n = digits == std::string_view::npos ? 0
                             : directive.size() - digits > 1  ? 6
                                                              : static_cast<size_t>(directive[digits] - '0');
            if (n < 1 || n > 5) return false;
            const TString& arg = args[n - 1];
            const std::string_view a(arg.CStr(), static_cast<size_t>(arg.ByteLength()));
            // An argument may itself name a label: "%OK%" inserts the entry "OK", and "%%" inserts
            // one percent sign. Other arguments starting with a percent sign, such as "%OK", leave
            // inserted null and fail the whole text.
            if (a.empty() || a[0] != '%') {
                inserted = &arg;
            } else if (a == "%%") {
                resolved = "%";
                inserted = &resolved;
            } else if (a.size() >= 2 && a.back() == '%') {
                inserted = Find(TString(a.data() + 1, static_cast<int32_t>(a.size() - 2)));
            }
        } else {
            inserted = Find(TString(directive.data(), static_cast<int32_t>(directive.size())));
        }
        // One unknown label or malformed argument fails the whole string, so no partly filled text
        // is returned.
        if (!inserted) return false;
        result.append(inserted->CStr(), static_cast<size_t>(inserted->ByteLength()));
    }
    out = TString(result.data(), static_cast<int32_t>(result.size()));
    return true;
}

TString TStringTable::GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5) const {
    const TString args[5] = {a1, a2, a3, a4, a5};
    TString result;
    if (!Resolve(label, args, result)) {
        if (!m_quiet) Log(FormatString(" ##### : Missing string for label '%s'", label));
        return "#####";
    }
    // In this test mode each character becomes an "x" and spaces stay, so word lengths and breaks
    // still show. Stepping by UTF-8 span gives a multi-byte character one "x".
    if (GetConfigBool("stringtest")) {
        TString masked;
        const char* at = result.CStr();
        while (*at != '\0') {
            masked.AppendChar(*at == ' ' ? ' ' : 'x');
            at += Utf8ByteSpan(at, 1);
        }
        return masked;
    }
    return result;
}

// Appends to out without clearing it. Labels starting with "flash" and a number are used only when
// no label starts with "FLASH_".
void TStringTable::GetFlashLabels(TEntries& out) const {
    const size_t before = out.size();
    for (const auto& [label, text] : m_entries) {
        if (std::strncmp(label.CStr(), "FLASH_", 6) == 0) out.emplace_back(label, text);
    }
    // Compares with the size on entry, because out may already hold entries from the caller.
    if (out.size() != before) return;
    for (const auto& [label, text] : m_entries) {
        int first = 0, second = 0;
        // One number is enough: "flash7" and "flash12_3" pass, "flashy" does not. The numbers
        // themselves are not used, only the count of those read.
        if (std::strncmp(label.CStr(), "flash", 5) == 0 &&
            std::sscanf(label.CStr() + 5, "%2d_%2d", &first, &second) >= 1) {
            out.emplace_back(label, text);
        }
    }
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// The texts the player sees, by label, read from string files: spreadsheet XML (rows of two cells, label
// and text), plain or in the compressed "ZXML" container. Later files replace the texts of labels they
// define again. A text may hold directives between percent signs: "%1%" to "%5%" insert arguments, "%%"
// is one percent sign, "%label%" inserts another label's text (one level, as it stands).
//
// Failures: a file that does not open (or whose container is damaged) is refused with false; a missing
// label or a failed directive gives "#####" and a log line. Main thread only.
class TStringTable {
public:
    using TEntries = std::vector<std::pair<TString, TString>>;

    TStringTable() = default;

    // Empties the table, then adds the file.
    bool Load(const TString& fileName);
    // Adds (or replaces) the labels of one file; false when it cannot be read.
    bool AddFile(const TString& fileName);

    // The label's text with its directives filled in (arguments 1 to 5; pass empty ones for unused).
    // With the setting "stringtest" on, every character but blanks reads "x".
    TString GetString(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                      const TString& a3 = TString(), const TString& a4 = TString(),
                      const TString& a5 = TString()) const;

    // The entries whose labels begin with "FLASH_", in label order; without any, those named like
    // "flash1_2" (up to two digits each, the second number optional). Appended to out.
    void GetFlashLabels(TEntries& out) const;

    // Missing labels are not logged while set.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    bool Has(const TString& label) const { return m_entries.count(label) != 0; }
    size_t GetCount() const { return m_entries.size(); }

private:
    // Labels compare byte by byte, whatever collation strings use.
    struct TExactLess {
        bool operator()(const TString& a, const TString& b) const {
            return std::strcmp(a.CStr(), b.CStr()) < 0;
        }
    };

    bool Resolve(const TString& label, const TString* args, TString& out) const;
    const TString* Find(const TString& label) const;

    std::map<TString, TString, TExactLess> m_entries;
    bool m_quiet = false;
};

// Decodes XML character data: the five predefined entities and character references ("&#65;", "&#x41;")
// become their characters in UTF-8; any other "&" stays as it is.
TString DecodeXmlEntities(const char* text, size_t length);

}  // namespace QN50

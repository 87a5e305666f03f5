// SPDX-License-Identifier: MIT
#include "engine/services/xml_guard.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace QN50 {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Element and attribute names as TinyXML reads them: a letter, "_" or a UTF-8 byte first, then also digits,
// "-", "." and ":".
bool IsNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class TScanner {
public:
    explicit TScanner(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }
    bool StartsWith(std::string_view prefix) const { return m_text.substr(m_at).starts_with(prefix); }
    void Skip(size_t count) { m_at += count; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++m_at;
    }
    // Moves past the next occurrence of end; false when there is none.
    bool SkipPast(std::string_view end) {
        const size_t found = m_text.find(end, m_at);
        if (found == std::string_view::npos) return false;
        m_at = found + end.size();
        return true;
    }
    std::string_view ReadName() {
        const size_t start = m_at;
        if (AtEnd() || !IsNameStart(Peek())) return {};
        while (!AtEnd() && IsNameChar(Peek())) ++m_at;
        return m_text.substr(start, m_at - start);
    }
    // A quoted value without "<" in it.
    bool SkipQuoted() {
        const char quote = Peek();
        if (quote != '"' && quote != '\'') return false;
        const size_t end = m_text.find(quote, m_at + 1);
        if (end == std::string_view::npos) return false;
        if (m_text.substr(m_at + 1, end - m_at - 1).find('<') != std::string_view::npos) return false;
        m_at = end + 1;
        return true;
    }
    // The XML declaration only: "<?xml" and version, encoding or standalone attributes whose quoted values
    // hold no quote, "<" or ">", then "?>". TinyXML reads other instructions in ways of its own.
    bool SkipDeclaration() {
        if (!StartsWith("<?xml") || !IsBlank(Peek(5))) return false;
        Skip(5);
        for (;;) {
            SkipBlanks();
            if (StartsWith("?>")) {
                Skip(2);
                return true;
            }
            const std::string_view name = ReadName();
            if (name != "version" && name != "encoding" && name != "standalone") return false;
            SkipBlanks();
            if (Peek() != '=') return false;
            Skip(1);
            SkipBlanks();
            const char quote = Peek();
            if (quote != '"' && quote != '\'') return false;
            const size_t end = m_text.find(quote, m_at + 1);
            if (end == std::string_view::npos) return false;
            if (m_text.substr(m_at + 1, end - m_at - 1).find_first_of("\"'<>") != std::string_view::npos) {
                return false;
            }
            m_at = end + 1;
        }
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// TinyXML steps over a UTF-8 sequence by the length its lead byte announces, whatever follows: a broken
// sequence would hide a "<" or ">" from it, or even the terminating zero. Every sequence must be whole.
bool IsWholeUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

bool XmlIsPlainAndShallow(const char* text, size_t length, int maxDepth) {
    if (!text) return false;
    const std::string_view view(text, strnlen(text, length));
    if (!IsWholeUtf8(view)) return false;
    TScanner scan(view);
    if (scan.StartsWith("\xEF\xBB\xBF")) scan.Skip(3);
    std::vector<std::string_view> open;
    while (!scan.AtEnd()) {
        if (scan.Peek() != '<') {
            scan.Skip(1);
            continue;
        }
        if (scan.StartsWith("<!--")) {
            if (!scan.SkipPast("-->")) return false;
        } else if (scan.StartsWith("<![CDATA[")) {
            if (open.empty() || !scan.SkipPast("]]>")) return false;
        } else if (scan.StartsWith("<?")) {
            if (!scan.SkipDeclaration()) return false;
        } else if (scan.StartsWith("</")) {
            scan.Skip(2);
            const std::string_view name = scan.ReadName();
            scan.SkipBlanks();
            if (open.empty() || name != open.back() || scan.Peek() != '>') return false;
            scan.Skip(1);
            open.pop_back();
        } else {
            scan.Skip(1);
            const std::string_view name = scan.ReadName();
            // An empty element is a level of the parser's recursion too.
            if (name.empty() || static_cast<int>(open.size()) >= maxDepth) return false;
            bool closed = false;
            for (;;) {
                const bool blank = IsBlank(scan.Peek());
                scan.SkipBlanks();
                if (scan.StartsWith("/>")) {
                    scan.Skip(2);
                    closed = true;
                    break;
                }
                if (scan.Peek() == '>') {
                    scan.Skip(1);
                    break;
                }
                if (!blank || scan.ReadName().empty()) return false;
                scan.SkipBlanks();
                if (scan.Peek() != '=') return false;
                scan.Skip(1);
                scan.SkipBlanks();
                if (!scan.SkipQuoted()) return false;
            }
            if (!closed) open.push_back(name);
        }
    }
    return open.empty();
}

}  // namespace QN50

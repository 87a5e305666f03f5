// SPDX-License-Identifier: MIT
#include "engine/files/xml_guard.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"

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
    size_t Position() const { return m_at; }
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
    return XmlWalkPlain(text, length, maxDepth, TXmlPlainVisitor());
}

bool XmlWalkPlain(const char* text, size_t length, int maxDepth, const TXmlPlainVisitor& visitor) {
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
            if (visitor.close && !visitor.close(static_cast<int>(open.size()), scan.Position())) return false;
        } else {
            const size_t begin = scan.Position();
            scan.Skip(1);
            const std::string_view name = scan.ReadName();
            // An empty element is a level of the parser's recursion too.
            if (name.empty() || static_cast<int>(open.size()) >= maxDepth) return false;
            const int depth = static_cast<int>(open.size());
            if (visitor.open && !visitor.open(depth, name, begin)) return false;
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
            if (!closed) {
                open.push_back(name);
            } else if (visitor.close && !visitor.close(depth, scan.Position())) {
                return false;
            }
        }
    }
    return open.empty();
}

namespace {

constexpr std::string_view::size_type kNotFound = std::string_view::npos;

// Names as the usual XML readers take them: a letter, "_", ":" or a UTF-8 byte first.
bool IsGenericNameStart(char c) {
    return IsNameStart(c) || c == ':';
}

// The position after the next occurrence of end at or after from, or the end of the text.
size_t After(std::string_view text, size_t from, std::string_view end) {
    const size_t found = text.find(end, from);
    return found == kNotFound ? text.size() : found + end.size();
}

// After a quoted value whose opening quote is at from.
size_t AfterQuoted(std::string_view text, size_t from) {
    const size_t found = text.find(text[from], from + 1);
    return found == kNotFound ? text.size() : found + 1;
}

// After a "<!" declaration beginning at from: its closing ">" lies outside quotes, comments and the
// brackets of an internal subset.
size_t AfterDeclaration(std::string_view text, size_t from) {
    int brackets = 0;
    size_t at = from + 2;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = AfterQuoted(text, at);
        } else if (text.substr(at, 4) == "<!--") {
            at = After(text, at + 4, "-->");
        } else {
            ++at;
            if (c == '[') ++brackets;
            if (c == ']' && brackets > 0) --brackets;
            if (c == '>' && brackets == 0) break;
        }
    }
    return at;
}

// TinyXML's own character routines, which its parser keeps to itself.
struct TTinyXml : TiXmlBase {
    using TiXmlBase::GetChar;
    using TiXmlBase::IsAlpha;
    using TiXmlBase::IsAlphaNum;
    using TiXmlBase::IsWhiteSpace;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

enum class ENode { kNone, kDeclaration, kComment, kCData, kUnknown, kElement };

// What TinyXML makes of the markup at p (TiXmlNode::Identify).
ENode Identify(const char* p, TiXmlEncoding encoding) {
    p = TTinyXml::SkipWhiteSpace(p, encoding);
    if (!p || *p != '<') return ENode::kNone;
    if (TTinyXml::StringEqual(p, "<?xml", true, encoding)) return ENode::kDeclaration;
    if (TTinyXml::StringEqual(p, "<!--", false, encoding)) return ENode::kComment;
    if (TTinyXml::StringEqual(p, "<![CDATA[", false, encoding)) return ENode::kCData;
    if (TTinyXml::StringEqual(p, "<!", false, encoding)) return ENode::kUnknown;
    if (TTinyXml::IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_') return ENode::kElement;
    return ENode::kUnknown;
}

// Nodes without children are read by TinyXML's own parsers.
const char* SkipLeaf(ENode kind, const char* p, TiXmlEncoding encoding) {
    switch (kind) {
        case ENode::kDeclaration: {
            TiXmlDeclaration node;
            return node.Parse(p, nullptr, encoding);
        }
        case ENode::kComment: {
            TiXmlComment node;
            return node.Parse(p, nullptr, encoding);
        }
        case ENode::kCData: {
            TiXmlText node("");
            node.SetCDATA(true);
            return node.Parse(p, nullptr, encoding);
        }
        case ENode::kUnknown: {
            TiXmlUnknown node;
            return node.Parse(p, nullptr, encoding);
        }
        case ENode::kNone:
        case ENode::kElement:
            break;
    }
    return nullptr;
}

// TiXmlText::Parse of a text node, without keeping the text (the bulk of a large document): its characters
// are stepped over as ReadText steps, up to the "<" that ends it; null where TinyXML's read fails.
const char* SkipText(const char* p, TiXmlEncoding encoding) {
    char value[4];
    int length = 0;
    if (TiXmlBase::IsWhiteSpaceCondensed()) {
        p = TTinyXml::SkipWhiteSpace(p, encoding);
        while (p && *p && *p != '<') {
            p = TTinyXml::IsWhiteSpace(*p) ? p + 1 : TTinyXml::GetChar(p, value, &length, encoding);
        }
    } else {
        while (p && *p && *p != '<') p = TTinyXml::GetChar(p, value, &length, encoding);
    }
    // ReadText steps past the "<" and fails when nothing follows it; the text node then steps back.
    return p && *p && p[1] ? p : nullptr;
}

bool IsTinyXmlNameChar(char c, TiXmlEncoding encoding) {
    return TTinyXml::IsAlphaNum(static_cast<unsigned char>(c), encoding) || c == '_' || c == '-' || c == '.' ||
           c == ':';
}

// TiXmlElement::Parse of the element at p, with ReadValue and the elements inside it: TinyXML's recursion
// is kept in a list. Null where TinyXML fails, or once the nesting passes stopAbove.
const char* SkipElement(const char* p, TiXmlEncoding encoding, int stopAbove, int& deepest) {
    struct TOpen {
        std::string_view name;
    };
    std::vector<TOpen> open;
    std::set<std::string> attributes;
    bool atStartTag = true;
    for (;;) {
        if (atStartTag) {
            // The element is made and linked before its parse can fail, so it counts at once.
            open.push_back({});
            deepest = std::max(deepest, static_cast<int>(open.size()));
            if (deepest > stopAbove) return nullptr;
            p = TTinyXml::SkipWhiteSpace(p, encoding);
            if (!p || *p != '<') return nullptr;
            p = TTinyXml::SkipWhiteSpace(p + 1, encoding);
            if (!p || !*p || !(TTinyXml::IsAlpha(static_cast<unsigned char>(*p), encoding) || *p == '_')) {
                return nullptr;
            }
            const char* name = p;
            while (*p && IsTinyXmlNameChar(*p, encoding)) ++p;
            open.back().name = std::string_view(name, static_cast<size_t>(p - name));
            if (!*p) return nullptr;
            attributes.clear();
            bool empty = false;
            for (;;) {
                p = TTinyXml::SkipWhiteSpace(p, encoding);
                if (!p || !*p) return nullptr;
                if (*p == '/') {
                    if (p[1] != '>') return nullptr;
                    p += 2;
                    empty = true;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                TiXmlAttribute attribute;
                p = attribute.Parse(p, nullptr, encoding);
                // A repeated attribute is an error of the element.
                if (!p || !*p || !attributes.insert(attribute.NameTStr()).second) return nullptr;
            }
            atStartTag = false;
            if (!empty) continue;
        } else {
            // ReadValue: text and nodes up to an end tag.
            p = TTinyXml::SkipWhiteSpace(p, encoding);
            while (p && *p) {
                if (*p != '<') {
                    p = SkipText(p, encoding);
                } else if (TTinyXml::StringEqual(p, "</", false, encoding)) {
                    break;
                } else {
                    const ENode kind = Identify(p, encoding);
                    if (kind == ENode::kElement) {
                        atStartTag = true;
                        break;
                    }
                    p = SkipLeaf(kind, p, encoding);
                }
                p = TTinyXml::SkipWhiteSpace(p, encoding);
            }
            if (atStartTag) continue;
            // The end tag must name the innermost element.
            const std::string_view name = open.back().name;
            if (!p || std::strncmp(p, "</", 2) != 0 || std::strncmp(p + 2, name.data(), name.size()) != 0) {
                return nullptr;
            }
            p = TTinyXml::SkipWhiteSpace(p + 2 + name.size(), encoding);
            if (!p || *p != '>') return nullptr;
            ++p;
        }
        // The innermost element is complete; reading goes on in its parent's content.
        open.pop_back();
        if (open.empty()) return p;
    }
}

}  // namespace

int XmlNestingDepth(std::string_view text, int stopAbove, int* openAtEnd) {
    text = text.substr(0, text.find('\0'));
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != kNotFound) {
        const size_t start = at;
        const std::string_view rest = text.substr(start);
        const char next = rest.size() > 1 ? rest[1] : '\0';
        if (rest.starts_with("<!--")) {
            at = After(text, start + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = After(text, start + 9, "]]>");
        } else if (next == '!') {
            at = AfterDeclaration(text, start);
        } else if (next == '?') {
            at = After(text, start + 2, "?>");
        } else if (next == '/') {
            if (depth > 0) --depth;
            at = After(text, start + 2, ">");
        } else if (IsGenericNameStart(next)) {
            // A start tag runs to its ">" outside quoted values; one cut short by a "<" stays open.
            bool empty = false;
            at = start + 2;
            while (at < text.size()) {
                const char c = text[at];
                if (c == '"' || c == '\'') {
                    at = AfterQuoted(text, at);
                } else if (c == '<') {
                    break;
                } else if (c == '>') {
                    empty = text[at - 1] == '/';
                    ++at;
                    break;
                } else {
                    ++at;
                }
            }
            deepest = std::max(deepest, depth + 1);
            if (!empty) ++depth;
            if (deepest > stopAbove) break;
        } else {
            at = start + 1;  // a "<" in text
        }
    }
    if (openAtEnd) *openAtEnd = depth;
    return deepest;
}

int TinyXmlNestingDepth(const char* text, TiXmlEncoding encoding, int stopAbove) {
    // TiXmlDocument::Parse.
    const char* p = text;
    if (!p || !*p) return 0;
    if (encoding == TIXML_ENCODING_UNKNOWN && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
        encoding = TIXML_ENCODING_UTF8;
    }
    int deepest = 0;
    p = TTinyXml::SkipWhiteSpace(p, encoding);
    while (p && *p) {
        const ENode kind = Identify(p, encoding);
        if (kind == ENode::kNone) break;
        if (kind == ENode::kElement) {
            p = SkipElement(p, encoding, stopAbove, deepest);
            if (deepest > stopAbove) return deepest;
        } else if (kind == ENode::kDeclaration) {
            // The first declaration says how the rest is read.
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, encoding);
            if (encoding == TIXML_ENCODING_UNKNOWN) {
                const char* named = declaration.Encoding();
                const bool utf8 = *named == '\0' ||
                                  TTinyXml::StringEqual(named, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                                  TTinyXml::StringEqual(named, "UTF8", true, TIXML_ENCODING_UNKNOWN);
                encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
            }
        } else {
            p = SkipLeaf(kind, p, encoding);
        }
        p = TTinyXml::SkipWhiteSpace(p, encoding);
    }
    return deepest;
}

EXmlLimit XmlCheckDocument(const TString& name, std::string_view text) {
    EXmlLimit limit = EXmlLimit::kWithin;
    if (text.size() > kXmlMaxBytes) {
        limit = EXmlLimit::kTooLarge;
    } else if (XmlNestingDepth(text) > kXmlMaxDepth) {
        limit = EXmlLimit::kTooDeep;
    }
    LogXmlRefused(name, limit);
    return limit;
}

void LogXmlRefused(const TString& name, EXmlLimit limit) {
    switch (limit) {
        case EXmlLimit::kWithin:
            break;
        case EXmlLimit::kTooLarge:
            Log(FormatString("XML document %s is larger than %d MB and was not read", name,
                             static_cast<int>(kXmlMaxBytes >> 20)));
            break;
        case EXmlLimit::kTooDeep:
            Log(FormatString("XML document %s nests elements deeper than %d levels and was not read", name,
                             kXmlMaxDepth));
            break;
    }
}

}  // namespace QN50

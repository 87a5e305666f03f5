// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zp {

// Kinds of compiled tokens. A kind is the index into the keyword table; 1 and 2 lie below it and 0 means
// "no token" (the end of the text).
enum TTokenKind : uint8_t {
    tkNone = 0,
    tkIdent = 1,
    tkLiteral = 2,
    tkTrue = 3,
    tkFalse = 4,
    tkEqual = 5,
    tkOr = 6,
    tkAnd = 7,
    tkNot = 8,
    tkXor = 9,
    tkComma = 10,
    tkColon = 11,
    tkNotEqual = 12,
    tkGreater = 13,
    tkLess = 14,
    tkGreaterEqual = 15,
    tkLessEqual = 16,
    tkPlus = 17,
    tkMinus = 18,
    tkStar = 19,
    tkSlash = 20,
    tkPower = 21,
    tkLParen = 22,
    tkRParen = 23,
    tkLBracket = 24,
    tkRBracket = 25,
    tkSemicolon = 26,
    tkLineComment = 27,
    tkOpenComment = 28,
    tkCloseComment = 29,
    tkAssign = 30,
    tkBegin = 31,
    tkEnd = 32,
    tkIf = 33,
    tkThen = 34,
    tkElse = 35,
    tkFor = 36,
    tkTo = 37,
    tkDownto = 38,
    tkDo = 39,
    tkWhile = 40,
    tkRepeat = 41,
    tkUntil = 42,
    tkBreak = 43,
    tkContinue = 44,
    tkExit = 45,
    tkGoto = 46,
    tkShl = 47,
    tkShr = 48,
    tkProcedure = 49,
    tkFunction = 50,
    tkUses = 51,
    tkInclude = 52,
    tkCase = 53,
    tkOf = 54,
    tkRange = 55,
};

constexpr int kKeywordCount = 56;    // table entries 0..55; 0, 1 and 2 are empty
constexpr char kTokenMarker = 0x7F;  // first byte of every compiled token
constexpr int kKindOffset = 64;      // the second byte holds kind + 64

inline constexpr std::array<std::string_view, kKeywordCount> kKeywords = {
    "",         "",       "",        "TRUE",  "FALSE",    "=",    "OR",   "AND", "NOT",    "XOR",
    ",",        ":",      "<>",      ">",     "<",        ">=",   "<=",   "+",   "-",      "*",
    "/",        "^",      "(",       ")",     "[",        "]",    ";",    "//",  "{",      "}",
    ":=",       "BEGIN",  "END",     "IF",    "THEN",     "ELSE", "FOR",  "TO",  "DOWNTO", "DO",
    "WHILE",    "REPEAT", "UNTIL",   "BREAK", "CONTINUE", "EXIT", "GOTO", "SHL", "SHR",    "PROCEDURE",
    "FUNCTION", "USES",   "INCLUDE", "CASE",  "OF",       "..",
};

// The keyword text of a table entry ("" for 0..2 and for kinds outside the table).
inline std::string_view KeywordText(int kind) {
    return kind < 0 || kind >= kKeywordCount ? std::string_view() : kKeywords[static_cast<size_t>(kind)];
}

// Character classes of script text (code page 1251 bytes).
inline bool IsBlank(unsigned char c) {
    return c == 9 || c == 10 || c == 13 || c == 32;
}
inline bool IsQuote(unsigned char c) {
    return c == '\'' || c == '"';
}
bool IsIdentChar(unsigned char c);
inline bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A set of token kinds 0..55 as a bit mask; kinds outside the table are never members.
class TKindSet {
public:
    constexpr TKindSet() = default;
    constexpr TKindSet(std::initializer_list<int> kinds) {
        for (int k : kinds) Add(k);
    }
    constexpr void Add(int kind) {
        if (kind >= 0 && kind < kKeywordCount) bits_ |= uint64_t{1} << kind;
    }
    constexpr bool Has(int kind) const {
        return kind >= 0 && kind < kKeywordCount && (bits_ >> kind & 1) != 0;
    }

private:
    uint64_t bits_ = 0;
};

// One token read from compiled text: its kind, its text (a view into the compiled text) and where it starts.
struct TToken {
    int kind = tkNone;
    std::string_view text;
    int start = 0;  // 1-based position of the marker byte
};

// Reads the compiled token at the 1-based position. When the byte there is not the marker, fewer than two
// bytes remain, or the kind byte names no table entry, the result is kind 0 with an empty text and the
// position stays; otherwise the position moves to the next marker (or to length + 1).
TToken NextToken(std::string_view text, int& pos);

// Appends the three-part form of one token: marker, kind + 64, text.
void AppendToken(std::string& out, int kind, std::string_view text);

// Upper-cases ASCII a-z only (names compare byte for byte, so code-page 1251 letters keep their case).
std::string UpperCaseName(std::string_view name);
bool HasLowerAscii(std::string_view name);

// A map keyed by names that is searched with string views, so lookups allocate nothing. Names are short, so
// the hash is FNV-1a, computed inline.
struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};
template <class T>
using TNameMap = std::unordered_map<std::string, T, TNameHash, std::equal_to<>>;

// A number never given out before in this process. Lists whose content decides how a script is read (the
// built-ins and procedures an interpreter knows) take a new one whenever they change, so a parsed script can
// tell with one comparison whether what it found out about them still holds.
uint64_t NewStamp();

// Equality of two names; names are short, so the bytes are compared here rather than through a library call.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Removes leading and trailing bytes up to the space code.
std::string_view TrimBytes(std::string_view text);

}  // namespace zp

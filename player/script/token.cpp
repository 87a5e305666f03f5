// SPDX-License-Identifier: MIT
#include "player/script/token.h"

#include <array>
#include <atomic>

namespace zp {

namespace {

// Converts between compiled script text and tokens, and holds the byte-level helpers for names and
// change stamps. AppendToken writes the form that NextToken reads back, and a caller walks a text
// by passing the same pos again and again until kind 0 comes back. The identifier table is built
// at compile time, so IsIdentChar is a single lookup that no locale affects.
constexpr std::array<bool, 256> MakeIdentTable() {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    t['.'] = t['@'] = t['_'] = true;
    t[0xA8] = t[0xB8] = true;
    for (int c = 0xC0; c <= 0xFF; ++c) t[c] = true;
    return t;
}

constexpr std::array<bool, 256> kIdentChars = MakeIdentTable();

}  // namespace

bool IsIdentChar(unsigned char c) {
    return kIdentChars[c];
}

TToken NextToken(std::string_view text, int& pos) {
    TToken tok;
    const int len = static_cast<int>(text.size());
    // pos counts from 1, so text[pos - 1] is the marker and text[pos] the kind byte; the length
    // test has to come before both reads.
    if (pos < 1 || len - pos + 1 < 2 || text[pos - 1] != kTokenMarker) return tok;
    const int kind = static_cast<unsigned char>(text[pos]) - kKindOffset;
    // Compiled text may come from a script (a marker byte makes any text count as compiled), so a kind byte
    // outside the table ends the text instead of indexing anything.
    if (kind < 1 || kind >= kKeywordCount) return tok;
    // The search starts behind the kind byte. When the text ends there, pos becomes length + 1 and
    // the next call returns kind 0.
    size_t end = text.find(kTokenMarker, pos + 1);
    if (end == std::string_view::npos) end = text.size();
    tok.kind = kind;
    tok.start = pos;
    tok.text = text.substr(pos + 1, end - (pos + 1));
    pos = static_cast<int>(end) + 1;
    return tok;
}

void AppendToken(std::string& out, int kind, std::string_view text) {
    out.push_back(kTokenMarker);
    out.push_back(static_cast<char>(kind + kKindOffset));
    out.append(text);
}

std::string UpperCaseName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool HasLowerAscii(std::string_view name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

uint64_t NewStamp() {
    static std::atomic<uint64_t> last{0};
    // Relaxed order is enough because only uniqueness matters. The first stamp is 1, which leaves
    // 0 free.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::string_view TrimBytes(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return text.substr(b, e - b);
}

}  // namespace zp

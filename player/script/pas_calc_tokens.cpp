// SPDX-License-Identifier: MIT
// Compiling source into token text and walking token text.
#include "player/script/pas_calc.h"

#include <algorithm>

namespace zp {

namespace {

bool AllIdentChars(std::string_view s) {
    for (char c : s)
        if (!IsIdentChar(static_cast<unsigned char>(c))) return false;
    return true;
}

// The keywords by their first byte, each list in table order (a keyword can only stand where its first
// byte does).
struct TKeywordStarts {
    uint8_t kinds[256][4] = {};
    uint8_t count[256] = {};
};

constexpr TKeywordStarts MakeKeywordStarts() {
    TKeywordStarts t;
    for (int k = tkTrue; k < kKeywordCount; ++k) {
        const auto c = static_cast<unsigned char>(kKeywords[static_cast<size_t>(k)][0]);
        t.kinds[c][t.count[c]++] = static_cast<uint8_t>(k);
    }
    return t;
}

constexpr TKeywordStarts kKeywordStarts = MakeKeywordStarts();

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string TPasCalc::StripComments(std::string_view source) {
    // comment = "{" { any } ( "}" | end-of-line ) | "//" { any } end-of-line
    std::string out;
    out.reserve(source.size());
    bool inString = false, inComment = false;
    const size_t n = source.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = source[i];
        // Both quote characters toggle the one flag, so a double quote inside a '...' literal ends the
        // protected stretch there.
        if (!inComment && IsQuote(c)) inString = !inString;
        if (!inString) {
            if (c == '}') {
                inComment = false;
                continue;
            }
            if (c == '\n' || c == '\r')
                inComment = false;
            else if (c == '{' || (c == '/' && i + 1 < n && source[i + 1] == '/'))
                inComment = true;
        }
        if (!inComment) out += inString ? c : UpperAscii(c);
    }
    return out;
}

int TPasCalc::ScanToken(std::string_view text, int& pos, std::string& token) {
    // token = keyword | quote { any-but-quote } [ quote ] | any-byte { identifier-character }
    const int len = static_cast<int>(text.size());
    token.clear();
    if (pos < 1) pos = 1;
    while (pos <= len && IsBlank(text[pos - 1])) ++pos;
    if (pos > len) return tkNone;

    // The longest keyword that stands here wins (the lower kind between equal lengths); a keyword made of
    // identifier characters counts only when no identifier character follows it.
    const std::string_view rest = text.substr(pos - 1);
    int best = tkNone;
    size_t bestLen = 0;
    const auto first = static_cast<unsigned char>(rest[0]);
    for (int j = 0; j < kKeywordStarts.count[first]; ++j) {
        const int k = kKeywordStarts.kinds[first][j];
        std::string_view kw = KeywordText(k);
        if (kw.size() <= bestLen || rest.substr(0, kw.size()) != kw) continue;
        if (kw.size() == rest.size() || !IsIdentChar(rest[kw.size()]) || !AllIdentChars(kw)) {
            best = k;
            bestLen = kw.size();
        }
    }
    if (best != tkNone) {
        token.assign(KeywordText(best));
        pos += static_cast<int>(bestLen);
        return best;
    }

    if (IsQuote(text[pos - 1])) {
        // A literal runs to the next quote of either kind, or to the end of the text.
        int j = pos + 1;
        while (j <= len && !IsQuote(text[j - 1])) ++j;
        const int last = std::min(j, len);
        token.assign(TrimBytes(text.substr(pos - 1, last - pos + 1)));
        pos = j + 1;
    } else {
        // A name or a number: the first byte whatever it is, then identifier characters.
        int j = pos + 1;
        while (j <= len && IsIdentChar(text[j - 1])) ++j;
        const std::string_view run = text.substr(pos - 1, j - pos);
        std::string_view t = TrimBytes(run);
        if (!t.empty() && IsDigit(t[0])) {
            // 1..5 is the number 1 followed by the rest.
            size_t range = t.find("..");
            if (range != std::string_view::npos) {
                const int lead = static_cast<int>(t.data() - run.data());
                t = TrimBytes(t.substr(0, range));
                j = pos + lead + static_cast<int>(range);
            }
        }
        token.assign(t);
        pos = j;
    }
    if (token.empty()) return tkNone;
    return (IsDigit(token[0]) || IsQuote(token[0])) ? tkLiteral : tkIdent;
}

std::string TPasCalc::EmitToken(int kind, std::string_view text) {
    std::string out;
    AppendToken(out, kind, text);
    return out;
}

std::string TPasCalc::Compile(std::string_view source) {
    // source = { blank | comment | token }
    const std::string text = StripComments(source);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::string token;
    int pos = 1;
    for (;;) {
        const int kind = ScanToken(text, pos, token);
        if (kind == tkNone) break;
        AppendToken(out, kind, token);
    }
    return out;
}

int TPasCalc::TokenEnd(std::string_view text, int pos, int& next) {
    int p = pos;
    TToken t = NextToken(text, p);
    next = t.kind == tkNone ? static_cast<int>(text.size()) + 1 : p;
    return t.kind;
}

int TPasCalc::SkipToken(std::string_view text, int pos, int bound, int& next) {
    if (pos > bound) {
        next = pos;
        return tkNone;
    }
    return TokenEnd(text, pos, next);
}

int TPasCalc::ReadTokenKind(std::string_view text, int& pos, int& kind) {
    const int start = pos;
    kind = NextToken(text, pos).kind;
    return start;
}

int TPasCalc::PeekTokenKind(std::string_view text, int pos) {
    return NextToken(text, pos).kind;
}

std::string TPasCalc::CopyUntilKinds(std::string_view text, int& pos, TKindSet kinds, int& stopKind) {
    return std::string(ViewUntilKinds(text, pos, kinds, stopKind));
}

int TPasCalc::SkipUntilKinds(std::string_view text, int& pos, int bound, TKindSet kinds, int& stopKind) {
    int p = pos;
    while (p <= bound) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) break;
        if (kinds.Has(t.kind)) {
            stopKind = t.kind;
            pos = p;
            return start;
        }
    }
    stopKind = tkNone;
    pos = p;
    return 0;
}

std::string TPasCalc::TokensToText(std::string_view text, bool spaced) {
    std::string out;
    int p = 1;
    for (;;) {
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) break;
        out.append(t.text);
        if (spaced) out += ' ';
    }
    if (spaced) out += ' ';
    return out;
}

std::string TPasCalc::ShownText(std::string_view text) {
    return std::string(TrimBytes(TokensToText(text, true)));
}

}  // namespace zp

// SPDX-License-Identifier: MIT
#include "player/script/wide_text.h"

#include <cstdint>

namespace zp {

namespace {

// Decodes one UTF-8 sequence at `at`; false for a malformed one (then `at` moves one byte).
bool NextUtf8(std::string_view s, size_t& at, uint32_t& code) {
    const unsigned char b = static_cast<unsigned char>(s[at]);
    int extra;
    uint32_t min;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only codes beyond
    // U+10FFFF, so they end up in the last branch with stray continuation bytes.
    if (b < 0x80) {
        code = b;
        ++at;
        return true;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, code = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, code = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, code = b & 0x07, min = 0x10000;
    } else {
        ++at;
        return false;
    }
    // The sequence needs extra + 1 bytes: E2 with one byte after it has 2 left, and 2 <= 2 makes
    // it malformed.
    if (s.size() - at <= static_cast<size_t>(extra)) {
        ++at;
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[at + i]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: E2 41 fails once and then gives 'A'.
            ++at;
            return false;
        }
        code = code << 6 | (c & 0x3F);
    }
    // Rejects what the lead byte alone can't: overlong forms (E0 80 80 gives 0, below 0x800),
    // surrogates, and codes past the end (F4 90 80 80 gives 0x110000).
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return false;
    }
    at += static_cast<size_t>(extra) + 1;
    return true;
}

// Six bits go in each trailing byte, the rest in the lead: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

size_t WideTextLength(std::string_view text) {
    size_t n = 0;
    // For a cut-off escape the step runs past the end, which stops the loop after counting it
    // once.
    for (size_t i = 0; i < text.size(); ++n) i += text[i] == kWideEscape ? 3 : 1;
    return n;
}

size_t WideTextLastChar(std::string_view text) {
    size_t last = text.size();
    for (size_t i = 0; i < text.size(); i += text[i] == kWideEscape ? 3 : 1) last = i;
    return last;
}

std::u16string WideFromProgramText(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kWideEscape) {
            // Through unsigned char, so a bare byte E9 becomes U+00E9 and is not sign-extended to
            // FFE9.
            out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            continue;
        }
        if (text.size() - i < 3) break;
        // The low byte comes first: 01 34 12 gives U+1234. The loop's own ++i passes the third
        // byte.
        out += static_cast<char16_t>(static_cast<unsigned char>(text[i + 1]) |
                                     static_cast<unsigned char>(text[i + 2]) << 8);
        i += 2;
    }
    return out;
}

std::string ProgramTextFromWide(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c <= 127) {
            out += static_cast<char>(c);
        } else {
            // Characters 128 to 255 are escaped too, so U+00E9 becomes 01 E9 00.
            out += kWideEscape;
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
    }
    return out;
}

std::string Utf8FromWide(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra ++i then passes the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string WideFromUtf8(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t code;
        // A failed decode still moves i by one byte, so the loop always ends.
        if (!NextUtf8(text, i, code)) code = 0xFFFD;
        if (code >= 0x10000) {
            // For U+1F600 this leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 make
            // D83D DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    uint32_t code;
    for (size_t i = 0; i < text.size();)
        if (!NextUtf8(text, i, code)) return false;
    return true;
}

}  // namespace zp

// SPDX-License-Identifier: MIT
#include "player/script/char_case.h"

#include <array>
#include <utility>

namespace zp {

namespace {

// Upper- and lower-case pairs of the code page outside the two runs A-Z/a-z and 0xC0-0xDF/0xE0-0xFF.
constexpr std::pair<unsigned char, unsigned char> kPairs[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

// Both tables start as the identity and the later loops overwrite letters alone, so a byte without
// a case partner maps to itself.
struct TCaseTables {
    std::array<unsigned char, 256> upper{}, lower{};
    constexpr TCaseTables() {
        for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
        for (int c = 0; c < 26; ++c) {
            upper['a' + c] = static_cast<unsigned char>('A' + c);
            lower['A' + c] = static_cast<unsigned char>('a' + c);
        }
        // Capitals from 0xC0 stand 0x20 below their small letters: 0xC0 pairs with 0xE0 and 0xDF
        // with 0xFF.
        for (int c = 0; c < 32; ++c) {
            upper[0xE0 + c] = static_cast<unsigned char>(0xC0 + c);
            lower[0xC0 + c] = static_cast<unsigned char>(0xE0 + c);
        }
        for (const auto& [u, l] : kPairs) {
            upper[l] = u;
            lower[u] = l;
        }
    }
};

// Built at compile time, so the tables are ready even for code that runs during static
// initialisation.
constexpr TCaseTables kTables;

std::string Map(std::string_view text, const std::array<unsigned char, 256>& table) {
    std::string out(text);
    // The cast matters where char is signed: byte 0xE0 would otherwise index the table at -32. One
    // byte gives one byte, so the length stays the same.
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace

unsigned char UpperChar1251(unsigned char c) {
    return kTables.upper[c];
}

unsigned char LowerChar1251(unsigned char c) {
    return kTables.lower[c];
}

std::string UpperCase1251(std::string_view text) {
    return Map(text, kTables.upper);
}

std::string LowerCase1251(std::string_view text) {
    return Map(text, kTables.lower);
}

}  // namespace zp

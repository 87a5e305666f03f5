// SPDX-License-Identifier: MIT
#include "engine/base/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/blowfish.h"
#include "engine/base/settings.h"
#include "tests/engine/base/base_test_support.h"

using namespace QN50;

using Cipher = qntest::FreshEngineBase;

namespace {

// Two digits make one byte, so "F0" gives the single byte 0xF0. The loop tests both characters of
// a pair before reading them, so an odd digit at the end is dropped and the terminating zero is
// never passed.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        bytes.push_back(std::stoi(std::string(text + i, 2), nullptr, 16));
    return bytes;
}

// The first byte is widened before its shift because 0x80 or more moved up 24 bits would not fit a
// signed int; the other shifts stay within it. The bytes 1, 2, 3, 4 give 0x01020304.
uint32_t Word(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// One block enciphered with a raw Blowfish key, most significant byte first, as the cipher reads blocks.
std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& key, const uint8_t* block, bool decipher = false) {
    TBlowfish blowfish(key.data(), static_cast<int>(key.size()));
    uint32_t left = Word(block), right = Word(block + 4);
    // Both halves are changed in place, and the bytes below are built from the result.
    decipher ? blowfish.DecryptBlock(left, right) : blowfish.EncryptBlock(left, right);
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
        // Undoes Word: the shifts 24, 16, 8 and 0 put the most significant byte of each half
        // first.
        out[i] = static_cast<uint8_t>(left >> (24 - 8 * i));
        out[4 + i] = static_cast<uint8_t>(right >> (24 - 8 * i));
    }
    return out;
}

// Runs the two-call protocol: a call without an output buffer returns the size needed, and a
// second call with exactly that size must return 0. In the Base64 form the size, and so the
// returned vector, includes the terminating zero.
std::vector<uint8_t> EncryptBytes(TCipher& cipher, const std::vector<uint8_t>& data, bool base64) {
    int32_t needed = cipher.Encrypt(data.data(), static_cast<int32_t>(data.size()), nullptr, 0, base64);
    std::vector<uint8_t> out(static_cast<size_t>(needed));
    EXPECT_EQ(cipher.Encrypt(data.data(), static_cast<int32_t>(data.size()), out.data(), needed, base64), 0);
    return out;
}

// The reverse of EncryptBytes, with one step more. The size needed covers whole blocks, since the
// padding count is known only after deciphering, so the buffer is cut to GetLastLength afterwards.
// Eight bytes sealed as 16 need a buffer of 16 and end up as 8 again.
std::vector<uint8_t> DecryptBytes(TCipher& cipher, const std::vector<uint8_t>& data, bool base64) {
    int32_t length = static_cast<int32_t>(data.size());
    // EncryptBytes leaves the terminating zero in its vector, and that zero is not part of the
    // text to decode.
    if (base64)
        length = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    int32_t needed = cipher.Decrypt(data.data(), length, nullptr, 0, base64);
    std::vector<uint8_t> out(static_cast<size_t>(needed));
    EXPECT_EQ(cipher.Decrypt(data.data(), length, out.data(), needed, base64), 0);
    out.resize(static_cast<size_t>(cipher.GetLastLength()));
    return out;
}

}  // namespace

// Checks the first and last subkey and the first and last box entry. The tables are one run of
// consecutive digits, 18 subkeys and then 4 boxes of 256 words, so a digit lost on the way would
// shift the last word too.
TEST(Blowfish, GeneratedTablesHoldTheDigitsOfPi) {
    EXPECT_EQ(TBlowfish::InitialSubkey(0), 0x243F6A88u);
    EXPECT_EQ(TBlowfish::InitialSubkey(17), 0x8979FB1Bu);
    EXPECT_EQ(TBlowfish::InitialBox(0, 0), 0xD1310BA6u);
    EXPECT_EQ(TBlowfish::InitialBox(3, 255), 0x3AC372E6u);
}

TEST(Blowfish, PublishedVectors) {
    struct TVector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const TVector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        // Keys of other lengths: the schedule takes key bytes cyclically.
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    for (const TVector& v : vectors) {
        SCOPED_TRACE(v.key);
        std::vector<uint8_t> plain = Hex(v.plain);
        std::vector<uint8_t> cipher = RawBlock(Hex(v.key), plain.data());
        EXPECT_EQ(cipher, Hex(v.cipher));
        // Deciphering starts from the computed block, so a case proves both directions with the
        // same key.
        EXPECT_EQ(RawBlock(Hex(v.key), cipher.data(), true), plain);
    }
}

TEST(Base64, StandardVectorsAndLenientDecoding) {
    const char* cases[][2] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        int32_t n = static_cast<int32_t>(std::strlen(c[0]));
        // The encoded length leaves out a terminating zero, unlike the sizes TCipher reports for
        // Base64. The '?' filling makes a character that was not written show up in the
        // comparison.
        std::string encoded(static_cast<size_t>(Base64EncodedLength(n)), '?');
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(c[0]), n, encoded.data()),
                  Base64EncodedLength(n));
        EXPECT_EQ(encoded, c[1]);

        int32_t textLength = static_cast<int32_t>(std::strlen(c[1]));
        // Filled with a value other than zero, so that the loop over the tail proves the decoder
        // itself clears what it does not use. The cipher's key depends on that, see
        // KeyBytesAreTheZeroedDecodeBuffer.
        std::vector<uint8_t> decoded(static_cast<size_t>(Base64DecodeBufferSize(textLength)), 0xEE);
        int32_t length = Base64Decode(c[1], textLength, decoded.data());
        ASSERT_EQ(length, n);
        EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + length), c[0]);
        for (size_t i = static_cast<size_t>(length); i < decoded.size(); ++i) EXPECT_EQ(decoded[i], 0);
    }

    // A text without its padding decodes as if padded; characters outside the alphabet count as "A".
    uint8_t out[6];
    // Six characters carry 36 bits, which is 4 whole bytes; the buffer still has room for the two
    // groups of three bytes that the padded text would stand for.
    EXPECT_EQ(Base64Decode("Zm9vYg", 6, out), 4);
    EXPECT_EQ(std::memcmp(out, "foob", 4), 0);
    uint8_t invalid[3], zero[3];
    Base64Decode("!*-~", 4, invalid);
    Base64Decode("AAAA", 4, zero);
    EXPECT_EQ(std::memcmp(invalid, zero, 3), 0);
}

TEST_F(Cipher, SizesAndPadding) {
    TCipher cipher("abcdefghijkl");
    // 0 bytes: one block of eight padding bytes of value 8.
    EXPECT_EQ(cipher.Encrypt("", 0, nullptr, 0, false), 8);
    // The 8 bytes of the block become 12 characters, three groups of four, and the terminating
    // zero makes 13.
    EXPECT_EQ(cipher.Encrypt("", 0, nullptr, 0, true), 13);
    std::vector<uint8_t> empty = EncryptBytes(cipher, {}, false);
    ASSERT_EQ(empty.size(), 8u);
    // The string is built from a bare pointer, so its size of 12 also shows that the zero was
    // written.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(EncryptBytes(cipher, {}, true).data())).size(), 12u);

    // 8 bytes take a whole block of padding; they come back unchanged.
    std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> sealed = EncryptBytes(cipher, eight, false);
    EXPECT_EQ(sealed.size(), 16u);
    // Read before DecryptBytes, which replaces it with the length of the plain data. After
    // enciphering it counts the padding too.
    EXPECT_EQ(cipher.GetLastLength(), 16);
    EXPECT_EQ(DecryptBytes(cipher, sealed, false), eight);

    // Too small an output: the size needed comes back and nothing is written.
    uint8_t small[15];
    std::memset(small, 0xAA, sizeof(small));
    EXPECT_EQ(cipher.Encrypt(eight.data(), 8, small, sizeof(small), false), 16);
    for (uint8_t b : small) EXPECT_EQ(b, 0xAA);
    // Fifteen bytes would hold the 8 plain ones, but the size asked for is that of the whole
    // blocks.
    EXPECT_EQ(cipher.Decrypt(sealed.data(), 16, small, sizeof(small), false), 16);
    for (uint8_t b : small) EXPECT_EQ(b, 0xAA);

    // A 4-byte input gives one block; Base64 text of it has 12 characters and its zero.
    EXPECT_EQ(cipher.Encrypt("abcd", 4, nullptr, 0, false), 8);
    EXPECT_EQ(cipher.Encrypt("abcd", 4, nullptr, 0, true), 13);
}

TEST_F(Cipher, RoundTripsRandomDataInBothForms) {
    // A fixed seed repeats the same data on each run. The lengths below lie on and around
    // multiples of the block size, and one cipher serves them all, so nothing may carry over from
    // one message to the next.
    std::mt19937 random(1234);
    TCipher cipher("QwErTyUiOpAs");
    for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 100, 1000, 4099}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> data(static_cast<size_t>(length));
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        for (bool base64 : {false, true}) {
            std::vector<uint8_t> sealed = EncryptBytes(cipher, data, base64);
            EXPECT_EQ(DecryptBytes(cipher, sealed, base64), data);
        }
    }
}

TEST_F(Cipher, DecipheredPaddingCountDecides) {
    // Blocks made with the cipher's own key: a key text of the "morethan12" form is used whole.
    SetConfig("encryption", "morethan12");
    TCipher cipher("QUJDREVGR0hJSktM");  // "ABCDEFGHIJKL"
    std::vector<uint8_t> key(12);
    std::memcpy(key.data(), "ABCDEFGHIJKL", 12);
    struct TCase {
        uint8_t last;
        int32_t length;
    };
    // Only the last byte counts: 3 leaves 16 - 3 = 13 although the bytes before it are zeros, and
    // 0 removes nothing. Counts of 16 and above leave nothing. 0x80 and 0xFF guard against a
    // signed reading, where 0xFF would be -1 and lengthen the result to 17.
    for (TCase c : {TCase{3, 13}, TCase{0, 16}, TCase{16, 0}, TCase{17, 0}, TCase{0x80, 0}, TCase{0xFF, 0}}) {
        SCOPED_TRACE(c.last);
        uint8_t plain[16] = {'p', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't', '1', '2', '3', '4', 0, 0, c.last};
        std::vector<uint8_t> sealed = RawBlock(key, plain);
        // The halves are enciphered separately and simply joined, which works because no block
        // depends on the one before it.
        std::vector<uint8_t> second = RawBlock(key, plain + 8);
        sealed.insert(sealed.end(), second.begin(), second.end());
        std::vector<uint8_t> opened = DecryptBytes(cipher, sealed, false);
        EXPECT_EQ(static_cast<int32_t>(opened.size()), c.length);
        EXPECT_EQ(std::memcmp(opened.data(), plain, opened.size()), 0);
    }
}

TEST_F(Cipher, BlocksAreBigEndianAndPaddedWithTheirCount) {
    SetConfig("encryption", "morethan12");
    TCipher cipher("QUJDREVGR0hJSktM");
    std::vector<uint8_t> key(12);
    std::memcpy(key.data(), "ABCDEFGHIJKL", 12);
    const uint8_t expected[8] = {'a', 'b', 'c', 0, 4, 4, 4, 4};
    EXPECT_EQ(EncryptBytes(cipher, {'a', 'b', 'c', 0}, false), RawBlock(key, expected));

    TString text = cipher.EncryptString("abc");
    // Three characters fit one block with or without their zero, and 8 bytes make 12 characters of
    // Base64.
    EXPECT_EQ(text.ByteLength(), 12);
    EXPECT_EQ(cipher.DecryptString(text), TString("abc"));
}

TEST_F(Cipher, KeyNormalisation) {
    // Makes a new cipher for each call, so that the result reflects the settings in force at that
    // moment.
    auto seal = [](const char* key) {
        TCipher cipher(key);
        return cipher.EncryptString("the same text");
    };
    // Only the first nine characters count; the last three are always the filler's.
    EXPECT_EQ(seal("abcdefghiXYZ"), seal("abcdefghiQQQ"));
    EXPECT_EQ(seal("abcdefghiJKLMNOP"), seal("abcdefghi"));
    // These differ in the ninth character, the last one that counts.
    EXPECT_NE(seal("abcdefghjXYZ"), seal("abcdefghiXYZ"));
    EXPECT_EQ(seal(""), seal("h5TqWz8RcY3N"));  // the filler itself

    // Stored data depends on the filler's tail "Y3N": pin the key it gives.
    TCipher cipher("abcdefghiXYZ");
    uint8_t key[9];
    // The key text is itself Base64: nine characters of the caller's and the three of the tail
    // decode to 9 key bytes.
    ASSERT_EQ(Base64Decode("abcdefghiY3N", 12, key), 9);
    const uint8_t block[8] = {'x', 0, 6, 6, 6, 6, 6, 6};
    EXPECT_EQ(EncryptBytes(cipher, {'x', 0}, false), RawBlock(std::vector<uint8_t>(key, key + 9), block));

    // With "morethan12" the whole text counts.
    SetConfig("encryption", "morethan12");
    // The same pair sealed alike above, before the setting was made.
    EXPECT_NE(seal("abcdefghiXYZ"), seal("abcdefghiQQQ"));
    TCipher whole("QUJDREVGR0hJSktM");
    const uint8_t one[8] = {'y', 0, 6, 6, 6, 6, 6, 6};
    // Sixteen characters give 12 key bytes; a text cut to twelve characters would give only 9,
    // without "JKL".
    EXPECT_EQ(
        EncryptBytes(whole, {'y', 0}, false),
        RawBlock(std::vector<uint8_t>({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}), one));
}

TEST_F(Cipher, KeyBytesAreTheZeroedDecodeBuffer) {
    SetConfig("encryption", "morethan12");
    const uint8_t block[8] = {'z', 0, 6, 6, 6, 6, 6, 6};
    // 18 characters: a buffer of 15 bytes of which 13 are decoded; the last two are zero.
    TCipher partial("QUJDREVGR0hJSktMTQ");
    // Four full groups give the 12 bytes up to 'L', and "TQ" gives 'M'. The two zeros matter
    // because the schedule repeats the key: 15 bytes repeat differently from 13.
    std::vector<uint8_t> key = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 0, 0};
    EXPECT_EQ(EncryptBytes(partial, {'z', 0}, false), RawBlock(key, block));

    // An empty key text decodes to nothing: one zero byte is the key.
    TCipher empty("");
    EXPECT_EQ(EncryptBytes(empty, {'z', 0}, false), RawBlock({0}, block));
    EXPECT_EQ(empty.DecryptString(empty.EncryptString("still works")), TString("still works"));
}

TEST_F(Cipher, StringsRoundTripAndBadTextDoesNoHarm) {
    // The fixture has cleared the settings, so this key text is normalised to "KeyTextAbY3N".
    TCipher cipher("KeyTextAbCd");
    for (const char* text :
         {"", "abc", "Grüße, 世界", "exactly 8", "a longer text that spans several blocks"}) {
        SCOPED_TRACE(text);
        TString sealed = cipher.EncryptString(text);
        // Padding adds at least one byte, so no text seals to nothing.
        EXPECT_FALSE(sealed.IsEmpty());
        EXPECT_EQ(cipher.DecryptString(sealed), TString(text));
    }
    // Not Base64: it still deciphers, as the zero bytes its characters stand for.
    EXPECT_EQ(cipher.DecryptString("!!!!!!!!!!!!"), cipher.DecryptString("AAAAAAAAAAAA"));
    EXPECT_TRUE(cipher.DecryptString("").IsEmpty());
}

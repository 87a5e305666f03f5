// SPDX-License-Identifier: MIT
#include "engine/base/string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace QN50;

namespace {

// A heap copy of exactly the text and its terminator, so that AddressSanitizer sees any read past it.
std::unique_ptr<char[]> ExactCopy(const char* text) {
    // One byte more than the text, so the terminator is the last byte of the block.
    size_t n = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(n);
    std::memcpy(copy.get(), text, n);
    return copy;
}

// Uses the stored byte length and not the terminator, so a wrong length shows up in the
// comparisons.
std::string Str(const TString& s) {
    return std::string(s.CStr(), static_cast<size_t>(s.ByteLength()));
}

}  // namespace

TEST(String, EmptyFormsAgree) {
    // The last form is built from a character code that has no encoding, so it adds no bytes.
    const TString forms[] = {TString(), TString(""), TString(static_cast<const char*>(nullptr)),
                             TString("", 0), TString(0xFEFFu)};
    for (const TString& s : forms) {
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_FALSE(s.NotEmpty());
        EXPECT_EQ(s.Length(), 0);
        EXPECT_EQ(s.ByteLength(), 0);
        EXPECT_STREQ(s.CStr(), "");
        EXPECT_TRUE(s.IsAscii());
        EXPECT_EQ(s.CharAt(0), 0u);
        // Compares each form with each of the five, itself included, so no form can be equal in
        // one direction only.
        for (const TString& t : forms) EXPECT_TRUE(s == t && !(s != t) && s.Compare(t) == 0);
    }
    // A string emptied by erasing keeps a buffer and is still the empty string.
    TString erased("abc");
    // With no count given, Erase removes everything from the index to the end.
    erased.Erase(0);
    EXPECT_TRUE(erased.IsEmpty());
    EXPECT_TRUE(erased == TString());
    EXPECT_EQ(TString().Compare("a"), -1);
    EXPECT_EQ(TString("a").Compare(TString()), 1);
}

TEST(String, CopiesShareUntilChanged) {
    TString a("hello");
    TString b = a;
    // EXPECT_EQ on two char pointers compares addresses, so this checks for a shared buffer and
    // not for equal text.
    EXPECT_EQ(a.CStr(), b.CStr());  // one buffer
    b += "!";
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(b), "hello!");
    EXPECT_NE(a.CStr(), b.CStr());

    // Every changing operation copies a shared buffer first.
    auto changes = std::vector<void (*)(TString&)>{
        [](TString& s) { s.AppendChar('x'); }, [](TString& s) { s.Insert(2, "yy"); },
        [](TString& s) { s.Erase(1, 2); },     [](TString& s) { s.Replace("l", "L", kSearchAll); },
        [](TString& s) { s.ToLower(); },       [](TString& s) { s.Append("zz", 2); },
        [](TString& s) { s.Reallocate(64); },
    };
    // Mixed case gives ToLower something to change, and the single small l gives Replace a match.
    TString original("HelLo");
    for (auto change : changes) {
        // The copy shares the buffer of the original at this point. A change made in place would
        // show up in the original.
        TString copy = original;
        change(copy);
        EXPECT_EQ(Str(original), "HelLo");
    }
    // Appending a string to itself.
    TString twice("ab");
    // Source and target are the same buffer here, so growing it must not lose the text still to be
    // copied.
    twice += twice;
    EXPECT_EQ(Str(twice), "abab");
    // Inserting \"abab\" after the first character gives a + abab + bab.
    twice.Insert(1, twice);
    EXPECT_EQ(Str(twice), "aababbab");
}

TEST(String, CharacterIndices) {
    // 1-, 2-, 3- and 4-byte characters.
    TString s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    const uint32_t expected[] = {'a', 0xE9, 0x20AC, 0x1F600, 'z'};
    ASSERT_EQ(s.Length(), 5);
    EXPECT_EQ(s.ByteLength(), 11);
    EXPECT_FALSE(s.IsAscii());
    // Sizes of 1, 2, 3, 4 and 1 bytes add up to these offsets. The sixth entry is the end of the
    // text, one past the last character.
    const int32_t offsets[] = {0, 1, 3, 6, 10, 11};
    // Forwards, backwards and jumping around give the same answers through the position cache.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.CharAt(i), expected[i]) << i;
    for (int i = 5; i >= 0; --i) EXPECT_EQ(s.ByteOffset(i), offsets[i]) << i;
    for (int i : {4, 1, 3, 0, 2, 5, 2}) EXPECT_EQ(s.ByteOffset(i), offsets[i]) << i;
    EXPECT_EQ(s.CharAt(-1), uint32_t{'z'});
    // A negative index counts from the end: -5 + 5 characters is index 0.
    EXPECT_EQ(s.CharAt(-5), uint32_t{'a'});
    EXPECT_EQ(s.CharAt(-9), uint32_t{'a'});  // still negative after counting from the end: 0
    EXPECT_EQ(s.CharAt(5), 0u);
    EXPECT_EQ(s.CharAt(500), 0u);
    EXPECT_EQ(s.ByteOffset(500), 11);
    EXPECT_EQ(s.CharAt(3), 0x1F600u);  // after a look past the end
}

TEST(String, SubstrAndErase) {
    // A negative start has the length added and is then held at 0: -2 becomes 4 and yields \"ef\",
    // while -100 becomes 0 and yields \"ab\". The two methods differ on negative counts. -1 means
    // up to the end for both, but -5 gives an empty Substr while Erase still removes up to the
    // end.
    struct Case {
        int32_t start, count;
        const char* substr;
        const char* erased;
    } cases[] = {
        {2, -1, "cdef", "ab"},
        {10, 1, "", "abcdef"},
        {1, 0, "", "abcdef"},
        {-2, -1, "ef", "abcd"},
        {1, 2, "bc", "adef"},
        {0, 6, "abcdef", ""},
        {4, 100, "ef", "abcd"},
        {-100, 2, "ab", "cdef"},
        {0, -5, "", "" /* a negative count erases to the end */},
    };
    for (const Case& c : cases) {
        TString s("abcdef");
        EXPECT_EQ(Str(s.Substr(c.start, c.count)), c.substr) << c.start << "," << c.count;
        s.Erase(c.start, c.count);
        EXPECT_EQ(Str(s), c.erased) << c.start << "," << c.count;
        // The character count must follow the erase and not keep the value from before it.
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.erased)));
    }
    TString multi("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");  // "été €"
    EXPECT_EQ(Str(multi.Substr(1, 3)), "t\xC3\xA9 ");
    EXPECT_EQ(multi.Substr(1, 3).Length(), 3);
    // Two characters are three bytes here, since the first one takes two. What is left is three
    // characters in six bytes.
    multi.Erase(0, 2);
    EXPECT_EQ(Str(multi), "\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(multi.Length(), 3);
    EXPECT_EQ(multi.CharAt(2), 0x20ACu);
}

TEST(String, FindWithEveryFlag) {
    // Starts and results are character indices. A backward search with the default start begins at
    // the end. kSearchIndexAfter adds the needle's length to the match, so a one-character match
    // at 3 gives 4, and -1 stays -1. kSearchAnchored tries the start position only, while a plain
    // backward search from 3 for \"ab\" in \"abab\" moves down to 2. Ignoring case folds ASCII
    // letters only.
    struct Case {
        const char* text;
        const char* needle;
        int32_t start;
        uint32_t flags;
        int32_t found;
    } cases[] = {
        {"a.b.c", ".", TString::kDefaultStart, 0, 1},
        {"a.b.c", ".", TString::kDefaultStart, kSearchBackward, 3},
        {"a.b.c", ".", TString::kDefaultStart, kSearchBackward | kSearchIndexAfter, 4},
        {"a.b.c", ".", 2, kSearchBackward, 1},
        {"a.b.c", ".", 2, 0, 3},
        {"a.b.c", ".", -2, 0, 3},  // from the end
        {"a.b.c", ".", 9, kSearchBackward, 3},
        {"a.b.c", ".", 9, 0, -1},
        {"xab", "ab", 0, kSearchAnchored, -1},
        {"xab", "ab", 1, kSearchAnchored, 1},
        {"xab", "ab", 1, kSearchAnchored | kSearchIndexAfter, 3},
        {"abab", "ab", 3, kSearchBackward | kSearchAnchored, -1},  // the needle does not fit there
        {"abab", "ab", 3, kSearchBackward, 2},
        {"abab", "ab", 2, kSearchBackward | kSearchAnchored, 2},
        {"xabcx", "ABC", TString::kDefaultStart, kSearchIgnoreCase, 1},
        {"xabcx", "ABC", TString::kDefaultStart, 0, -1},
        {"xABCx", "abc", TString::kDefaultStart, kSearchIgnoreCase | kSearchBackward | kSearchIndexAfter, 4},
        {"x\xC3\xA9x", "\xC3\x89", TString::kDefaultStart, kSearchIgnoreCase, -1},  // é is not É
        {"x\xC3\xA9x", "\xC3\xA9X", TString::kDefaultStart, kSearchIgnoreCase, 1},
        {"\xE2\x82\xAC=\xE2\x82\xAC", "\xE2\x82\xAC", TString::kDefaultStart, kSearchBackward, 2},
        {"\xE2\x82\xAC=\xE2\x82\xAC", "=\xE2\x82\xAC", TString::kDefaultStart, kSearchIndexAfter, 3},
        {"abc", "", 1, 0, 1},  // an empty needle matches at the start
        {"abc", "", 3, 0, -1},
        {"", "", TString::kDefaultStart, 0, -1},
        {"ab", "abc", TString::kDefaultStart, 0, -1},
        {"ab", "abc", TString::kDefaultStart, kSearchBackward, -1},
    };
    for (const Case& c : cases) {
        TString text(c.text);
        auto flags = static_cast<TStringSearchFlags>(c.flags);
        EXPECT_EQ(text.Find(c.needle, c.start, flags), c.found)
            << c.text << " / " << c.needle << " " << c.flags;
        EXPECT_EQ(text.Find(c.needle, flags, c.start), c.found);  // the other argument order
        // Length counts characters, so the three-byte euro sign takes this branch too.
        if (TString(c.needle).Length() == 1) {
            // One character: FindChar agrees, index after the match included.
            EXPECT_EQ(text.FindChar(TString(c.needle).CharAt(0), c.start, flags), c.found) << c.text;
        }
    }
    TString s("Hello");
    EXPECT_EQ(s.FindChar('L', kSearchIgnoreCase), 2);
    EXPECT_EQ(s.FindChar('L', kSearchIgnoreCase | kSearchBackward), 3);
    // Anchored, only the character at the start index is compared: index 3 is an l and index 4 is
    // the o.
    EXPECT_EQ(s.FindChar('l', 3, kSearchAnchored), 3);
    EXPECT_EQ(s.FindChar('l', 4, kSearchAnchored), -1);
    EXPECT_EQ(s.FindChar('H', kSearchBackward), 0);
    EXPECT_EQ(s.FindChar('z'), -1);
    EXPECT_EQ(TString().FindChar('a'), -1);
}

TEST(String, Replace) {
    // Without kSearchAll a single match is replaced, the first one or, searching backward, the
    // last one. The start skips earlier matches: from index 2, \"abcabc\" keeps the b at 1 and
    // changes the one at 4. An empty search text changes nothing, and kSearchIndexAfter does not
    // shift where the replacement goes.
    struct Case {
        const char* text;
        const char* searched;
        const char* replacement;
        uint32_t flags;
        int32_t start;
        const char* result;
    } cases[] = {
        {"c:\\games\\save.dat", "\\", "/", kSearchAll, TString::kDefaultStart, "c:/games/save.dat"},
        {"c:\\games\\save.dat", "\\", "/", 0, TString::kDefaultStart, "c:/games\\save.dat"},
        {"50%", "%", "%%", kSearchAll, TString::kDefaultStart, "50%%"},
        {"aaa", "a", "aa", kSearchAll, TString::kDefaultStart,
         "aaaaaa"},  // replacements are not searched again
        {"aXa", "a", "bb", kSearchAll | kSearchBackward, TString::kDefaultStart, "bbXbb"},
        {"aXa", "a", "bb", kSearchBackward, TString::kDefaultStart, "aXbb"},
        {"abcabc", "abc", "", kSearchAll, TString::kDefaultStart, ""},
        {"abcabc", "b", "B", kSearchAll, 2, "abcaBc"},
        {"Key1 KEY2", "key", "lock", kSearchAll | kSearchIgnoreCase, TString::kDefaultStart, "lock1 lock2"},
        {"a\xE2\x82\xAC"
         "b\xE2\x82\xAC",
         "\xE2\x82\xAC", "EUR", kSearchAll, TString::kDefaultStart, "aEURbEUR"},
        {"a-b", "-", "\xE2\x82\xAC", 0, TString::kDefaultStart,
         "a\xE2\x82\xAC"
         "b"},
        {"abc", "", "x", kSearchAll, TString::kDefaultStart, "abc"},
        {"", "a", "x", kSearchAll, TString::kDefaultStart, ""},
        {"abab", "ab", "x", kSearchAll | kSearchIndexAfter, TString::kDefaultStart, "xx"},
    };
    for (const Case& c : cases) {
        TString s(c.text);
        s.Replace(c.searched, c.replacement, static_cast<TStringSearchFlags>(c.flags), c.start);
        EXPECT_EQ(Str(s), c.result) << c.text;
        // Checks the string's own count against a fresh count of the expected text. Replacing the
        // hyphen in \"a-b\" by a euro sign keeps 3 characters while the bytes grow from 3 to 5.
        EXPECT_EQ(s.Length(), Utf8CharCount(c.result)) << c.text;
    }
    TString self("abc");
    // The searched text is the very string being rewritten, so it has to stay readable until the
    // search is done.
    self.Replace(self, "x");
    EXPECT_EQ(Str(self), "x");
}

TEST(String, AppendInsertAndConcatenate) {
    TString s("ab");
    EXPECT_EQ(s.Length(), 2);
    s.AppendChar(0xFEFF);  // no encoding
    // Appending zero is dropped, although Utf8Encode turns zero into one byte. A zero byte inside
    // the text would end it early for readers of CStr.
    s.AppendChar(0);
    s.AppendChar(0x110000);
    EXPECT_EQ(Str(s), "ab");
    EXPECT_EQ(s.Length(), 2);
    s.AppendChar(0x20AC);
    s.AppendChar(0x1F600);
    EXPECT_EQ(s.Length(), 4);
    // 2 ASCII bytes, 3 for the euro sign and 4 for the last character.
    EXPECT_EQ(s.ByteLength(), 9);
    // The braces make the operand a uint32_t, so it is appended as a character code.
    EXPECT_EQ(Str(s + uint32_t{'!'}), "ab\xE2\x82\xAC\xF0\x9F\x98\x80!");

    TString bytes("\xC3\xA9t\xC3\xA9", 5);  // not counted yet
    TString t("[]");
    t.Insert(1, bytes);
    EXPECT_EQ(Str(t), "[\xC3\xA9t\xC3\xA9]");
    // The 2 brackets and 3 inserted characters, although the inserted text has 5 bytes.
    EXPECT_EQ(t.Length(), 5);
    t.Insert(0, "<");
    // The text has 6 characters at this point, so -1 means index 5, in front of the closing
    // bracket. The 100 below is past the end and is cut down to it.
    t.Insert(-1, ">");  // before the last character
    t.Insert(100, "!");
    EXPECT_EQ(Str(t), "<[\xC3\xA9t\xC3\xA9>]!");
    EXPECT_EQ(t.Length(), 8);
    EXPECT_EQ(t.CharAt(4), 0xE9u);

    TString u("x");
    u.Append("yz", 2);
    // A null source adds nothing, even with a length of 5.
    u.Append(nullptr, 5);
    EXPECT_EQ(Str(u), "xyz");
    EXPECT_EQ(Str(TString("ab") + TString("cd")), "abcd");
    EXPECT_EQ((TString("ab") + "\xC3\xA9").Length(), 3);
    TString v;
    // Takes 4 bytes of the given text and stops before its terminator.
    v.Assign("hello", 4);
    EXPECT_EQ(Str(v), "hell");
    v = "other";
    EXPECT_EQ(Str(v), "other");
    v.Reallocate(200);
    EXPECT_EQ(Str(v), "other");
    v.Reallocate(1);  // never below the text
    EXPECT_EQ(Str(v), "other");
}

TEST(String, CountsStayRightOnMalformedText) {
    // A text cut short after a lead byte takes in what is appended later.
    TString head("a\xE3");
    TString tail("\x81\x82");
    EXPECT_EQ(head.Length(), 2);
    EXPECT_EQ(tail.Length(), 2);  // two stray continuation bytes
    // The lead byte at the end of head and the two bytes of tail join into one character, so the
    // result has 2 characters and not 2 + 2. Lengths cannot simply be added when texts are joined.
    EXPECT_EQ((head + tail).Length(), 2);
    TString appended("a\xE3");
    EXPECT_EQ(appended.Length(), 2);
    EXPECT_EQ(appended.ByteOffset(2), 2);  // the cached position at the end
    appended += tail;
    EXPECT_EQ(appended.Length(), 2);
    // Index 2 was at byte 2 before the append and is at byte 4 now, because character 1 has grown
    // to three bytes. A position remembered from before the append would give the wrong offset
    // here.
    EXPECT_EQ(appended.ByteOffset(2), 4);
    EXPECT_EQ(appended.CharAt(1), 0x3042u);

    // A lead byte swallowing ASCII (Latin-1 text read as UTF-8): walking backwards agrees with walking
    // forwards.
    TString latin("caf\xE9 au lait.");
    // The byte E9 announces three bytes and so takes the blank and the a after it. The 13 bytes
    // make 11 characters, with the full stop at index 10.
    int32_t n = latin.Length();
    std::vector<uint32_t> forward;
    for (int32_t i = 0; i < n; ++i) forward.push_back(latin.CharAt(i));
    // Going backwards, the swallowed a looks like a character of its own. Treating it as one would
    // shift the earlier indices against the forward walk.
    for (int32_t i = n - 1; i >= 0; --i) EXPECT_EQ(latin.CharAt(i), forward[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(latin.FindChar('.', kSearchBackward), n - 1);
    EXPECT_EQ(latin.FindChar('a', 4, kSearchBackward), 1);  // the "a" after the blank is swallowed
    // The characters from the match on are a, i, t and the full stop, so the match is at 11 - 4 =
    // 7.
    EXPECT_EQ(latin.Find("ait", kSearchBackward), n - 4);
    // The l is at index 6, and the index after it is 7, which is again n - 4.
    EXPECT_EQ(latin.Find("l", kSearchBackward | kSearchIndexAfter), n - 4);
}

TEST(String, Utf8HelpersStopAtTheTerminator) {
    // Room for the longest encoding and no terminator, so the length returned by Utf8Encode is
    // needed to read it.
    char out[4];
    // The values sit at the edges: 0x7FF is the last two-byte character, 0x800 the first
    // three-byte one and 0x10FFFF the last code point. Size 0 marks codes that are refused.
    struct Encoding {
        uint32_t codePoint;
        const char* bytes;
        int size;
    } encodings[] = {
        {0x41, "A", 1},
        {0x7FF, "\xDF\xBF", 2},
        {0x800, "\xE0\xA0\x80", 3},
        {0xFEFF, "", 0},
        {0xFFFE, "", 0},
        {0xFFFF, "", 0},
        {0xFFFD, "\xEF\xBF\xBD", 3},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", 4},
        {0x110000, "", 0},
    };
    for (const Encoding& e : encodings) {
        int n = Utf8Encode(e.codePoint, out);
        ASSERT_EQ(n, e.size) << e.codePoint;
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), e.bytes);
        if (n > 0) {
            EXPECT_EQ(Utf8Decode(e.bytes), e.codePoint);
        }
    }
    // Zero does have an encoding, a single zero byte, unlike the refused codes that return 0.
    EXPECT_EQ(Utf8Encode(0, out), 1);
    EXPECT_EQ(out[0], 0);

    // Truncated sequences in exactly sized blocks: one character ending at the terminator.
    struct Truncated {
        const char* text;
        int32_t chars;
        // The decoded value of the last character, 0 because a cut sequence does not decode.
        uint32_t last;
    } truncated[] = {
        {"ab\xE3", 3, 0}, {"ab\xF0\x9F", 3, 0}, {"\xC3", 1, 0}, {"\xE2\x82", 1, 0}, {"x\x80", 2, 0},
    };
    for (const Truncated& t : truncated) {
        auto text = ExactCopy(t.text);
        int32_t bytes = static_cast<int32_t>(std::strlen(t.text));
        EXPECT_EQ(Utf8CharCount(text.get()), t.chars) << t.text;
        // Asks for far more characters than there are; the span has to end at the terminator.
        EXPECT_EQ(Utf8ByteSpan(text.get(), 100), bytes);
        // Skips chars - 1 characters to reach the cut one: for \"ab\\xE3\" that is byte 2.
        EXPECT_EQ(Utf8Decode(text.get() + Utf8ByteSpan(text.get(), t.chars - 1)), t.last);
        TString s(text.get());
        EXPECT_EQ(s.Length(), t.chars);
        EXPECT_EQ(s.ByteOffset(t.chars), bytes);
        EXPECT_EQ(s.CharAt(t.chars - 1), t.last);
        EXPECT_EQ(s.CharAt(-1), t.last);
        EXPECT_EQ(s.FindChar('z', kSearchBackward), -1);
        EXPECT_EQ(s.Find("zz"), -1);
        EXPECT_EQ(s.Find("zz", kSearchIgnoreCase | kSearchBackward), -1);
        s.AppendChar('!');
        // Only the bytes are checked, since a cut lead byte can take the exclamation mark into its
        // own character and leave the count unchanged.
        EXPECT_EQ(s.ByteLength(), bytes + 1);
    }
    EXPECT_EQ(Utf8CharCount(nullptr), 0);
    EXPECT_EQ(Utf8Decode("\xC3("), 0u);  // a following byte without its top bit
    EXPECT_EQ(Utf8Decode("\xA9"), 0u);   // a stray continuation byte
    EXPECT_TRUE(AsciiIsDigit('7'));
    EXPECT_FALSE(AsciiIsDigit(0x0661));  // ARABIC-INDIC DIGIT ONE
    EXPECT_EQ(AsciiToLower('Q'), uint32_t{'q'});
    // A code outside ASCII gives 0 and is not returned unchanged.
    EXPECT_EQ(AsciiToLower(0xC9), 0u);
}

TEST(String, CompareAndOrder) {
    EXPECT_LT(TString("a").Compare("b"), 0);
    // The first byte, C3, is above the 7A of z. Read as a signed char it would be negative and
    // sort first.
    EXPECT_GT(TString("\xC3\xA9").Compare("z"), 0);  // bytes compare unsigned
    EXPECT_EQ(TString("Hello").Compare("hELLO", kSearchIgnoreCase), 0);
    EXPECT_NE(TString("Hello").Compare("hELLO"), 0);
    // Without case, capitals order as small letters ('_' lies between the two in ASCII), other bytes as
    // they are.
    EXPECT_GT(TString("Zeta").Compare("alpha", kSearchIgnoreCase), 0);
    // The underscore is 5F, between A at 41 and a at 61. It sorts below the letter only when the
    // capital is folded to the small one.
    EXPECT_LT(TString("_").Compare("A", kSearchIgnoreCase), 0);
    // The first two letters match once case is ignored, and then the shorter text comes first.
    EXPECT_LT(TString("ab").Compare("ABC", kSearchIgnoreCase), 0);
    EXPECT_NE(TString("\xC3\xA9").Compare("\xC3\x89", kSearchIgnoreCase), 0);
    EXPECT_FALSE(TString("ab") == TString("abc"));
    EXPECT_TRUE(TString("ab") != "abc");
    EXPECT_TRUE("ab" == TString("ab"));
    std::map<TString, int> map{{"b", 2}, {"a", 1}, {"c", 3}};
    // The map sorts with the string's less-than operator, so the first entry is the one for \"a\",
    // although \"b\" was listed first.
    EXPECT_EQ(map.begin()->second, 1);
    EXPECT_EQ(map["b"], 2);
}

namespace {

int g_resolverCalls = 0;
// Swaps the arguments, so an order that came from the hook cannot be mistaken for plain byte
// order.
int Reversed(const char* a, const char* b) {
    return std::strcmp(b, a);
}
TCollateFunction FindReversed() {
    ++g_resolverCalls;
    return Reversed;
}
// Stands for a resolver that runs but has no function to offer.
TCollateFunction FindNothing() {
    ++g_resolverCalls;
    return nullptr;
}

}  // namespace

TEST(String, CollationHookDecidesOnceInstalled) {
    SetCollateResolver(FindReversed);
    EXPECT_EQ(g_resolverCalls, 0);  // looked for at the first comparison only
    EXPECT_GT(TString("a").Compare("b"), 0);
    // Reversed compares the raw bytes 62 and 41 the other way round and gives a negative result.
    // Folded byte order would put b after a and give a positive one.
    EXPECT_LT(TString("b").Compare("A", kSearchIgnoreCase), 0);  // decides with the case flag too
    EXPECT_TRUE(TString("b") < TString("a"));
    // Three comparisons and one call: the function found is kept for the later ones.
    EXPECT_EQ(g_resolverCalls, 1);
    EXPECT_EQ(TString().Compare("a"), -1);  // empty strings do not reach the collation

    SetCollateResolver(FindNothing);
    // Installing a resolver starts a new search. It finds nothing here, so byte order decides
    // again, and the count rises to 2.
    EXPECT_LT(TString("a").Compare("b"), 0);
    EXPECT_EQ(g_resolverCalls, 2);
    SetCollateResolver(nullptr);
    EXPECT_LT(TString("a").Compare("b"), 0);
}

TEST(String, CaseAndAscii) {
    TString s(
        "\xC3\x80"
        "BC-xyZ");
    s.ToLower();
    // The first character keeps its two bytes, since only A to Z are lowered.
    EXPECT_EQ(Str(s),
              "\xC3\x80"
              "bc-xyz");
    EXPECT_FALSE(s.IsAscii());
    EXPECT_TRUE(TString("plain 123").IsAscii());
}

TEST(String, NumberConversions) {
    EXPECT_EQ(TString("  42abc").ToInt(), 42);
    // The start is a character index and may be negative: in this five-character text, 2 and -3
    // both point at the minus sign.
    EXPECT_EQ(TString("x=-17").ToInt(2), -17);
    EXPECT_EQ(TString("x=-17").ToInt(-3), -17);
    EXPECT_EQ(TString("12").ToInt(5), 0);
    EXPECT_EQ(TString().ToInt(), 0);
    EXPECT_EQ(TString("ff").ToUnsigned(0, 16), 255u);
    EXPECT_EQ(TString("#80ff00ff").ToUnsigned(1, 16), 0x80ff00ffu);
    EXPECT_EQ(TString("-1").ToUnsigned(), 0xFFFFFFFFu);
    // Negative numbers wrap around while numbers that are too large stop at the maximum. -1 gives
    // the same value either way, so -2 is needed to show the wrapping.
    EXPECT_EQ(TString("-2").ToUnsigned(), 0xFFFFFFFEu);
    EXPECT_EQ(TString("4294967296").ToUnsigned(), 0xFFFFFFFFu);
    EXPECT_EQ(TString("ffffffffff").ToUnsigned(0, 16), 0xFFFFFFFFu);
    // The start counts characters: two euro signs and the a are skipped, which is 7 bytes, and the
    // number begins there.
    EXPECT_EQ(TString("\xE2\x82\xAC\xE2\x82\xAC"
                      "a1.5")
                  .ToFloat(3),
              1.5f);
    EXPECT_EQ(TString("1e999").ToFloat(), HUGE_VALF);
    // The value fits a double but not a float, so it becomes negative infinity when narrowed.
    EXPECT_EQ(TString("-1e300").ToFloat(), -HUGE_VALF);
    EXPECT_EQ(TString("2.5").ToFloat(9), 0.0f);
}

TEST(String, FindFirstOf) {
    EXPECT_EQ(TString("abc12").FindFirstOf("0123456789"), 3);
    EXPECT_EQ(TString().FindFirstOf("0123456789"), -1);
    EXPECT_EQ(TString("abc").FindFirstOf(""), -1);
    // Starting at index 2 passes over the 1 at index 1 and finds the 2 at index 3.
    EXPECT_EQ(TString("a1b2").FindFirstOf("0123456789", 2), 3);
    EXPECT_EQ(TString("a1b2").FindFirstOf("0123456789", -1), 3);
    EXPECT_EQ(TString("a1b2").FindFirstOf("0123456789", 4), -1);
    // The set is compared by whole characters and the order within it does not matter: the euro
    // sign at index 1 comes before the y at 2.
    EXPECT_EQ(TString("x\xE2\x82\xAC"
                      "y")
                  .FindFirstOf("y\xE2\x82\xAC"),
              1);
}

TEST(String, PrintfFormatting) {
    EXPECT_EQ(Str(TString::FormatPrintf("%d-%s", 7, "x")), "7-x");
    // The number fills 5000 places with its digit at index 4999, and the bar follows at 5000. The
    // text is longer than the scratch area, so it must come out whole by another way.
    TString big = TString::FormatPrintf("%5000d|", 1);
    EXPECT_EQ(big.ByteLength(), 5001);
    EXPECT_EQ(big.Length(), 5001);
    EXPECT_EQ(big.CharAt(4999), uint32_t{'1'});
    EXPECT_EQ(big.CharAt(-1), uint32_t{'|'});
    TString exact = TString::FormatPrintf("%4095d", 1);  // the largest text the scratch area holds
    // 4095 characters and the terminator come to 4096 bytes.
    EXPECT_EQ(exact.ByteLength(), 4095);
    EXPECT_TRUE(TString::FormatPrintf("%s", "").IsEmpty());
}

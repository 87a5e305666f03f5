// SPDX-License-Identifier: MIT
#include "player/script/pas_calc.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

// Compiled text as "kind:text" words, e.g. "1:A 30::= 2:1".
std::string Tokens(std::string_view compiled) {
    std::string out;
    int p = 1;
    for (;;) {
        TToken t = NextToken(compiled, p);
        if (t.kind == tkNone) break;
        if (!out.empty()) out += ' ';
        out += std::to_string(t.kind) + ":" + Escape(t.text);
    }
    return out;
}

struct TCompileCase {
    const char* source;
    const char* tokens;
};

TEST(Compile, TokensOfSource) {
    const TCompileCase cases[] = {
        // Comments end at "}" or at the line end, whichever comes first; a stray "}" is dropped.
        {"a := 1 // note", "1:A 30::= 2:1"},
        {"a := 1 { note", "1:A 30::= 2:1"},
        {"{ a } b := 2", "1:B 30::= 2:2"},
        {"// x } y := 3", "1:Y 30::= 2:3"},
        {"{ a\nb := 2", "1:B 30::= 2:2"},
        {"x } := 1", "1:X 30::= 2:1"},
        // Literals keep their case; a double quote inside a '...' literal ends the protected stretch.
        {"s := 'Hello';", "1:S 30::= 2:'Hello' 26:;"},
        {"s := 'a\"b' + c", "1:S 30::= 2:'a\" 1:B 2:' + c"},  // the second quote opens a literal again
        {"t := \"Menu.Start\"", "1:T 30::= 2:\"Menu.Start\""},
        // Word keywords need a non-identifier character after them; symbols stand anywhere.
        {"ORDER", "1:ORDER"},
        {"A<=B", "1:A 16:<= 1:B"},
        {"X:=1", "1:X 30::= 2:1"},
        {"a<>b>=c", "1:A 12:<> 1:B 15:>= 1:C"},
        {"NOT(x)", "8:NOT 22:( 1:X 23:)"},
        {"if a then b else c", "33:IF 1:A 34:THEN 1:B 35:ELSE 1:C"},
        {"FOR i := 1 DOWNTO 0 DO", "36:FOR 1:I 30::= 2:1 38:DOWNTO 2:0 39:DO"},
        {"x SHL 2 shr 1", "1:X 47:SHL 2:2 48:SHR 2:1"},
        // Ranges: 1..5 is a number and a name; only a blank makes ".." the range operator.
        {"1..5", "2:1 1:..5"},
        {"1 .. 5", "2:1 55:.. 2:5"},
        {"..X", "1:..X"},
        {".X", "1:.X"},
        {"1.5", "2:1.5"},
        // Dotted names, references and the document are single names.
        {"OBJ.X", "1:OBJ.X"},
        {"@1234.X", "1:@1234.X"},
        {"ZPDB.CURSOR", "1:ZPDB.CURSOR"},
        // Numbers are not checked while scanning.
        {"1ABC 1.2.3", "2:1ABC 2:1.2.3"},
        {"$FF", "1:$FF"},
        // A character that starts nothing else begins a name with what follows.
        {"#X # !", "1:#X 1:# 1:!"},
        // Code-page 1251 letters are identifier characters and keep their case.
        {"\xE0\xC0 := 1", "1:\\xE0\\xC0 30::= 2:1"},
        {"\xB8\xA8", "1:\\xB8\\xA8"},
        // A control byte before identifier characters is dropped; standing alone it ends the text.
        {"\x01"
         "AB := 1",
         "1:AB 30::= 2:1"},
        {"A := 1; \x01 B := 2", "1:A 30::= 2:1 26:;"},
        // An unterminated literal runs to the end of the text, trimmed.
        {"s := 'abc  ", "1:S 30::= 2:'abc"},
        {"", ""},
        {"  // only a comment\n { and another", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokens(TPasCalc::Compile(c.source)), c.tokens) << "source: " << Escape(c.source);
    }
}

TEST(Compile, TokenBytes) {
    // Marker 0x7F, kind + 64, the text.
    EXPECT_EQ(TPasCalc::Compile("a:=1"),
              "\x7F"
              "AA"
              "\x7F^:="
              "\x7F"
              "B1");
    EXPECT_EQ(TPasCalc::EmitToken(tkSemicolon, ";"), "\x7FZ;");
}

TEST(TokenText, ReadingStopsAtAnythingThatIsNoToken) {
    int pos = 1;
    // Not a marker, fewer than two bytes, or a kind byte outside the table: kind 0, position unchanged.
    for (std::string_view text :
         {std::string_view("AB"), std::string_view("\x7F"), std::string_view("\x7F\x20X"),
          std::string_view("\x7F\x78X"), std::string_view("\x7F@X")}) {
        pos = 1;
        TToken t = NextToken(text, pos);
        EXPECT_EQ(t.kind, tkNone) << Escape(text);
        EXPECT_EQ(pos, 1);
    }
    const std::string text = TPasCalc::Compile("A + B");
    pos = 1;
    EXPECT_EQ(NextToken(text, pos).kind, tkIdent);
    EXPECT_EQ(pos, 4);
    NextToken(text, pos);
    NextToken(text, pos);
    EXPECT_EQ(pos, static_cast<int>(text.size()) + 1);
}

TEST(TokenText, ReadableForms) {
    const std::string text = TPasCalc::Compile("A + B");
    EXPECT_EQ(TPasCalc::TokensToText(text, true), "A + B  ");
    EXPECT_EQ(TPasCalc::TokensToText(text, false), "A+B");
    // Text that is not token text reads as nothing.
    EXPECT_EQ(TPasCalc::TokensToText("plain", true), " ");
    EXPECT_EQ(TPasCalc::TokensToText("", true), " ");
}

TEST(TokenText, CopyAndSkipUntilKinds) {
    const std::string text = TPasCalc::Compile("IF A > 1 THEN B := 2 ELSE C := 3");
    int pos = 1, stop = -1;
    TPasCalc::ReadTokenKind(text, pos, stop);
    EXPECT_EQ(stop, tkIf);
    const std::string cond = TPasCalc::CopyUntilKinds(text, pos, TKindSet{tkThen}, stop);
    EXPECT_EQ(stop, tkThen);
    EXPECT_EQ(TPasCalc::TokensToText(cond, false), "A>1");
    EXPECT_EQ(TPasCalc::PeekTokenKind(text, pos), tkIdent);
    // Kinds outside the table are never members of a set.
    const std::string rest = TPasCalc::CopyUntilKinds(text, pos, TKindSet{200, -1}, stop);
    EXPECT_EQ(stop, tkNone);
    EXPECT_EQ(TPasCalc::TokensToText(rest, false), "B:=2ELSEC:=3");

    pos = 1;
    const int elseStart =
        TPasCalc::SkipUntilKinds(text, pos, static_cast<int>(text.size()), TKindSet{tkElse}, stop);
    EXPECT_EQ(stop, tkElse);
    EXPECT_EQ(TPasCalc::PeekTokenKind(text, elseStart), tkElse);
    EXPECT_EQ(TPasCalc::TokensToText(std::string_view(text).substr(pos - 1), false), "C:=3");
    // The bound stops the walk before the stop token.
    pos = 1;
    EXPECT_EQ(TPasCalc::SkipUntilKinds(text, pos, elseStart - 1, TKindSet{tkElse}, stop), 0);
    EXPECT_EQ(stop, tkNone);
}

}  // namespace
}  // namespace zp::test

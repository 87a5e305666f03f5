// SPDX-License-Identifier: MIT
// The limits every XML document keeps: nesting as XML readers count it and as TinyXML's own parser recurses,
// and the stricter check that outside XML is plain enough for TinyXML to read it as it reads itself.
#include "engine/files/xml_guard.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace QN50 {
namespace {

TEST(XmlGuard, AcceptsPlainShallowXmlOnly) {
    const struct {
        std::string text;
        int depth;
        bool accepted;
    } cases[] = {
        {"<?xml version=\"1.0\" ?>\n<a x=\"1\" y='>'><b/>text &amp; more</a><c/>", 2, true},
        {"<a><b/></a>", 1, false},  // the empty element is a level too
        {"<a><!-- <b> --><![CDATA[<b>]]></a>", 1, true},
        {"<a>caf\xC3\xA9 \xF0\x9F\x8E\xB2</a>", 1, true},
        // A lead byte without its sequence would carry TinyXML over the "</a".
        {"<a>\xF0</a><a><a/></a>", 8, false},
        {"<a>\xC3</a>", 8, false},
        {"<a x=1/>", 8, false},
        {"<a x=\"<\"/>", 8, false},
        {"<!DOCTYPE a><a/>", 8, false},
        {"<?pi x?><a/>", 8, false},
        {"<?xml version=\"1.0>\"?><a/>", 8, false},
        {"<a></b>", 8, false},
        {"<a>", 8, false},
        {"a < b", 8, false},
        {"<a x=\"1\"y=\"2\"/>", 8, false},
        {std::string("<a/>\0<b>", 8), 8, true},  // the text ends at its zero byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlIsPlainAndShallow(c.text.data(), c.text.size(), c.depth), c.accepted) << c.text;
    }
}

// The walk hands on each element where it lies, depth first as it opens and closes, and builds nothing.
TEST(XmlGuard, WalkFindsEachElementWhereItLies) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t<!-- <c> --><c><![CDATA[<d>]]></c></a><e/>";
    std::vector<std::string> seen;
    std::vector<size_t> begins;
    TXmlPlainVisitor visitor;
    visitor.open = [&](int depth, std::string_view name, size_t begin) {
        seen.push_back("open " + std::to_string(depth) + " " + std::string(name));
        begins.push_back(begin);
        return true;
    };
    visitor.close = [&](int depth, size_t end) {
        const size_t begin = begins.back();
        seen.push_back("close " + std::to_string(depth) + " " + text.substr(begin, end - begin));
        begins.pop_back();
        return true;
    };
    ASSERT_TRUE(XmlWalkPlain(text.data(), text.size(), 2, visitor));
    const std::vector<std::string> expected = {
        "open 0 a",     "open 1 b", "close 1 <b/>", "open 1 c", "close 1 <c><![CDATA[<d>]]></c>",
        "close 0 <a x=\"1\"><b/>t<!-- <c> --><c><![CDATA[<d>]]></c></a>", "open 0 e", "close 0 <e/>"};
    EXPECT_EQ(seen, expected);

    // A visitor that has seen enough stops it; a text refused is refused as XmlIsPlainAndShallow refuses it.
    int opened = 0;
    TXmlPlainVisitor stop;
    stop.open = [&](int, std::string_view, size_t) { return ++opened < 2; };
    EXPECT_FALSE(XmlWalkPlain(text.data(), text.size(), 2, stop));
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(XmlWalkPlain(text.data(), text.size(), 1, TXmlPlainVisitor()));
    const std::string broken = "<a><b></a>";
    EXPECT_FALSE(XmlWalkPlain(broken.data(), broken.size(), 8, TXmlPlainVisitor()));
}

std::string Nested(int depth, const std::string& open = "<a>", const std::string& close = "</a>") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(XmlGuard, CountsNestingAsXmlReadersDo) {
    const struct {
        std::string text;
        int depth;
        int open;  // left open at the end
    } cases[] = {
        {"", 0, 0},
        {"no markup at all", 0, 0},
        {"<a/>", 1, 0},
        {"<a><b/><c></c><d>x</d></a>", 2, 0},
        {"<a><!-- <b><b> --><![CDATA[<b><b>]]><?pi <b><b> ?></a>", 1, 0},
        {"<!DOCTYPE a [ <!ENTITY e '<b>'> <!-- ]> --> ]><a x='>' y=\"<b>\"/>", 1, 0},
        {"<a>1 < 2, <b/></a>", 2, 0},            // a "<" in text opens nothing
        {"<a><b x='1' <c/></a>", 3, 1},          // a start tag cut short stays open
        {"</a></a><a><b/></a>", 2, 0},           // stray end tags close nothing
        {"<a><b>", 2, 2},                        // never closed
        {"<a><b></b><c>tex", 2, 2},              // cut short
        {std::string("<a>\0<b><c>", 10), 1, 1},  // the text ends at its zero byte
        {Nested(40) + Nested(30), 40, 0},
    };
    for (const auto& c : cases) {
        int open = -1;
        EXPECT_EQ(XmlNestingDepth(c.text, kXmlMaxDepth, &open), c.depth) << c.text;
        EXPECT_EQ(open, c.open) << c.text;
    }
}

// How deep a parsed document's elements nest, walked without recursion.
int DocumentDepth(const TiXmlNode& root) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            if (child->ToElement()) pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// TinyXML links every element it began, also when its parse then fails, so the tree shows how deep it went.
TEST(XmlGuard, FollowsTinyXmlsOwnReadingOfMalformedText) {
    const std::string texts[] = {
        "<a><b><c/></b></a>",
        "<a/>text<b><b/></b>",                        // text at the top ends the parse
        "<a x=1<b>><c/></a>",                         // an unquoted value holds the "<"
        "<a x=1'><b/></a>",                           // and may not hold a quote
        "<a>&#<b><b><b>#1;<c/></a>",                  // a character reference runs on to the ";"
        "<a>&#<b><b>x1;<c/></a>",                     // and fails on anything but digits
        "<a>\xE0<b><c/></a>",                        // a lead byte takes the "<b" with it in UTF-8
        "<a x='\xE0'><b/>'/><c/></a>",
        "\xEF\xBB\xBF<a><b/></a>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE0<b><c/></b></a>",
        "<?xml version='1.0' encoding='utf-8'?><a>\xE0<b><c/></b></a>",
        "<a x='1' x='2'><b/></a>",                    // a repeated attribute fails the element
        "<a><!-- <b> --><![CDATA[<b>]]><!DOCTYPE <b>><b/></a>",
        "<a><?pi <b/> ?><c><d/></c></a>",
        "<a><?xml-stylesheet <b/> ?><c/></a>",
        "<a></a \n><b><c></c  ></b>",
        "<a><b></a></b>",
        "< a><b/>",
        "<a><b/",
        "<_a><_b.c-d:e/></_a><\xC3\xA9><\xC3\xA9/></\xC3\xA9>",
    };
    const bool condense = TiXmlBase::IsWhiteSpaceCondensed();
    for (bool condensed : {true, false}) {
        TiXmlBase::SetCondenseWhiteSpace(condensed);
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
            for (const std::string& text : texts) {
                std::string padded = text + std::string(kXmlParsePadding, '\0');
                TiXmlDocument document;
                document.Parse(padded.c_str(), nullptr, encoding);
                EXPECT_EQ(TinyXmlNestingDepth(padded.c_str(), encoding), DocumentDepth(document))
                    << text << " (encoding " << encoding << ", condensed " << condensed << ")";
            }
        }
    }
    TiXmlBase::SetCondenseWhiteSpace(condense);
}

TEST(XmlGuard, StopsCountingOncePastTheLimit) {
    const std::string deep = Nested(100000);
    EXPECT_EQ(XmlNestingDepth(deep, 256), 257);
    EXPECT_EQ(TinyXmlNestingDepth(deep.c_str(), TIXML_ENCODING_UTF8, 256), 257);
    EXPECT_EQ(XmlNestingDepth(Nested(256)), 256);
    EXPECT_EQ(TinyXmlNestingDepth(Nested(256).c_str(), TIXML_ENCODING_UNKNOWN), 256);
}

}  // namespace
}  // namespace QN50

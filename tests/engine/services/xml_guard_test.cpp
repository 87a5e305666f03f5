// SPDX-License-Identifier: MIT
// The check that outside XML is plain enough for TinyXML to read it as it reads itself, and shallow.
#include "engine/services/xml_guard.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace QN50

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/xml_file.h"
#include "engine/files/zxml.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;

namespace {

// Checks reading, parsing and saving of XML documents through TinyXML, from plain files, "ZXML"
// containers and text in memory. Helpers build containers with true or false sizes, and the
// fixture makes its temporary folder the place that "user:" names lead to. Loads are judged by
// their result, the error id left in the document, the tree or its printed form, and the log. Some
// tests reuse one document on purpose, to see a later load or parse replace what an earlier one
// left.
class XmlFiles : public qntest::TempTree {
protected:
    // The base class has to run first, because m_root is used as the file system's root right
    // after it.
    void SetUp() override {
        qntest::TempTree::SetUp();
        SetFileSystemRoots(m_root.c_str(), "", "");
    }
};

// Appends the value lowest byte first, whatever the byte order of the machine: 10 becomes 0A 00 00
// 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// "ZXML", packed size, plain size, zlib stream; the sizes may be overridden to make lying headers.
std::string Zxml(const std::string& text, int64_t packedSize = -1, int64_t plainSize = -1) {
    uLongf packedLength = compressBound(text.size());
    std::string packed(packedLength, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                        reinterpret_cast<const Bytef*>(text.data()), text.size(), 9),
              Z_OK);
    packed.resize(packedLength);
    std::string file = "ZXML";
    // Any negative argument means the real size. The parameters are 64 bits wide so that a false
    // size such as 0xFFFFFFF0 still counts as positive and reaches the header unchanged.
    PutU32(file, static_cast<uint32_t>(packedSize >= 0 ? packedSize : static_cast<int64_t>(packed.size())));
    PutU32(file, static_cast<uint32_t>(plainSize >= 0 ? plainSize : static_cast<int64_t>(text.size())));
    return file + packed;
}

const std::string kXml = "<settings>\n  <gamename>Quill</gamename>\n  <note>two\nlines</note>\n</settings>\n";

std::string Printed(const TiXmlDocument& document) {
    return XmlSaveToString(document).CStr();
}

TEST_F(XmlFiles, CompressedLoadsLikePlain) {
    Write({{"plain.xml", kXml}, {"packed.xml", Zxml(kXml)}});
    TiXmlDocument plain, packed;
    ASSERT_TRUE(XmlLoadFile(plain, "user:plain.xml"));
    ASSERT_TRUE(XmlLoadFile(packed, "user:packed.xml")) << packed.ErrorDesc();
    // Comparing the printed text covers the whole tree, names, text and order alike, without
    // walking both documents.
    EXPECT_EQ(Printed(packed), Printed(plain));
    // The document takes the name it was loaded by, prefix included.
    EXPECT_STREQ(packed.Value(), "user:packed.xml");
    EXPECT_STREQ(packed.RootElement()->FirstChildElement("gamename")->GetText(), "Quill");
}

TEST_F(XmlFiles, LineEndsAreNormalised) {
    // Kept whitespace shows the line ends inside text (TinyXML would otherwise fold them into blanks).
    TiXmlBase::SetCondenseWhiteSpace(false);
    std::string crlf = "<a>\r\n<t>x\r\ny</t>\r\n</a>\r\n";
    std::string cr = "<a>\r<t>x\ry</t>\r</a>\r";
    // The pair must turn into one line feed, not two, and a lone CR into one as well; the
    // container shows that inflated text goes through the same step.
    Write({{"crlf.xml", crlf}, {"cr.xml", cr}, {"cr.zxml", Zxml(cr)}});
    for (const char* name : {"user:crlf.xml", "user:cr.xml", "user:cr.zxml"}) {
        TiXmlDocument document;
        ASSERT_TRUE(XmlLoadFile(document, name)) << name;
        EXPECT_STREQ(document.RootElement()->FirstChildElement("t")->GetText(), "x\ny") << name;
    }
}

TEST_F(XmlFiles, Failures) {
    std::string text = "<a>hello world, hello world, hello world</a>";
    std::string good = Zxml(text);
    // The length of the real zlib stream, from which the false sizes below are worked out.
    const uint32_t packed = static_cast<uint32_t>(good.size() - kZxmlHeaderBytes);
    // Each row spoils one thing. "header" ends two bytes into the sizes; "beyond" claims one
    // packed byte more than follows; "ratio" claims more text than deflate can produce from the
    // stream; "small" claims 10 bytes for a text of 44; "stream" keeps true sizes but replaces the
    // zlib data.
    const struct {
        const char* name;
        std::string bytes;
        int error;  // -1: fails without an error code
    } cases[] = {
        {"empty.xml", "", TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY},
        // Read as plain text (the magic came short), so the parser reports the error.
        {"three.xml", "<a>", TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE},
        {"header.xml", std::string("ZXML\x05\x00", 6), -1},
        {"beyond.xml", Zxml(text, packed + 1), TiXmlBase::TIXML_ERROR_OPENING_FILE},
        {"huge.xml", Zxml(text, -1, 0xFFFFFFF0u), TiXmlBase::TIXML_ERROR_OPENING_FILE},
        {"ratio.xml", Zxml(text, -1, 1032 * packed + 65), TiXmlBase::TIXML_ERROR_OPENING_FILE},
        {"small.xml", Zxml(text, -1, 10), TiXmlBase::TIXML_ERROR_OPENING_FILE},
        {"stream.xml", "ZXML" + good.substr(4, 8) + std::string(packed, 'x'),
         TiXmlBase::TIXML_ERROR_OPENING_FILE},
    };
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        TiXmlDocument document;
        EXPECT_FALSE(XmlLoadFile(document, TString("user:") + c.name)) << c.name;
        // A row with -1 must fail and still leave the error id at 0, so callers cannot rely on the
        // id alone to notice a failure.
        EXPECT_EQ(document.ErrorId(), c.error < 0 ? 0 : c.error) << c.name;
    }
    TiXmlDocument missing;
    EXPECT_FALSE(XmlLoadFile(missing, "user:none.xml"));
    EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    EXPECT_STREQ(missing.ErrorDesc(), "Failed to open file");
    TiXmlDocument empty;
    Write("empty.xml", "");
    XmlLoadFile(empty, "user:empty.xml");
    EXPECT_STREQ(empty.ErrorDesc(), "Error document empty.");
    // The same document goes on from the empty-file error: a null file must replace that error
    // with the opening one, and the good load further down must clear it.
    EXPECT_FALSE(XmlLoadFile(empty, static_cast<TFile*>(nullptr)));
    EXPECT_EQ(empty.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);

    // A later good load clears the error.
    Write("good.xml", good);
    ASSERT_TRUE(XmlLoadFile(empty, "user:good.xml"));
    EXPECT_FALSE(empty.Error());
}

TEST_F(XmlFiles, DocumentsBeyondTheLimitsAreRefusedAndNamed) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    Write("deep.xml", deep);
    TiXmlDocument file;
    EXPECT_FALSE(XmlLoadFile(file, "user:deep.xml"));
    EXPECT_EQ(file.ErrorId(), TiXmlBase::TIXML_ERROR);
    // No partial tree is left behind, even though the first 256 levels are within the limit.
    EXPECT_EQ(file.RootElement(), nullptr);
    EXPECT_NE(LogText().find("XML document user:deep.xml nests elements deeper than 256 levels"),
              std::string::npos);

    // Text in memory is held to TinyXML's own reading: here a character reference hides the nesting from a
    // plain XML reader, not from TinyXML.
    std::string hidden = "<a>&#";
    for (int i = 0; i < 300; ++i) hidden += "<b>";
    // TinyXML takes everything from "&#" to the next semicolon as one reference, so the 300 tags
    // are swallowed and only one level remains.
    hidden += "#1;</a>";
    TiXmlDocument text("reply");
    EXPECT_TRUE(XmlParseText(text, hidden.c_str(), hidden.size()));
    std::string shown = "<a>&#1;";
    // Here the reference ends before the tags, so they count: 301 levels with the outer element.
    for (int i = 0; i < 300; ++i) shown += "<b>";
    EXPECT_FALSE(XmlParseText(text, shown.c_str(), shown.size()));
    EXPECT_EQ(text.ErrorId(), TiXmlBase::TIXML_ERROR);
    EXPECT_NE(LogText().find("XML document reply nests elements deeper"), std::string::npos);

    // One just within the limit reads.
    TiXmlDocument within;
    std::string nested;
    // Wraps from the inside out, giving exactly 256 closed levels; the limit itself is still
    // allowed.
    for (int i = 0; i < 256; ++i) nested = "<a>" + nested + "</a>";
    EXPECT_TRUE(XmlParseText(within, nested.c_str(), nested.size()));
}

TEST_F(XmlFiles, SavingKeepsTheByteOrderMark) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlElement("one"));
    EXPECT_EQ(Printed(document), "<one />\n");

    Write("bom.xml", "\xEF\xBB\xBF<r><c a=\"1\">t</c></r>");
    // Loading replaces the earlier tree: element "one" does not show up in the saved text.
    ASSERT_TRUE(XmlLoadFile(document, "user:bom.xml"));
    TFile* out = FileOpen("user:saved/copy.xml", kFileWrite);
    ASSERT_TRUE(XmlSaveFile(document, out));
    // XmlSaveFile leaves closing to its caller, and the file is closed before it is read back so
    // that all of it is on disk.
    FileClose(out);
    EXPECT_EQ(Read("saved/copy.xml"), "\xEF\xBB\xBF<r>\n    <c a=\"1\">t</c>\n</r>\n");
    EXPECT_FALSE(XmlSaveFile(document, nullptr));
}

}  // namespace

// TinyXML steps over a whole UTF-8 sequence from its lead byte: a text cut inside one is still read only
// within its own bytes, whether it comes from a file or from memory without a terminator.
TEST_F(XmlFiles, TextCutInsideAUtf8SequenceStaysInItsBuffer) {
    // The last byte or bytes begin a sequence that never ends. For instance, F0 announces four
    // bytes, but the second text stops right there, and stepping over all four would land three
    // bytes past the end.
    const std::string texts[] = {
        "<\xC3-->\xE2",
        "<a>\xF0",
        "<a b='\xE2\x82",
        "<settings><value name=\"x\">\xF0\x9F\x98",
        std::string("\xEF\xBB\xBF<a>\xC3", 7),
    };
    int index = 0;
    for (const std::string& text : texts) {
        const std::string name = "cut" + std::to_string(index++) + ".xml";
        Write(name, text);
        TiXmlDocument loaded;
        EXPECT_FALSE(XmlLoadFile(loaded, TString("user:") + name.c_str(), TIXML_ENCODING_UTF8)) << name;

        // A std::string has a zero after its text, which would hide a read past the end; this copy
        // is exactly as long as the text, so a memory checker can notice one.
        auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
            TiXmlDocument parsed;
            EXPECT_FALSE(XmlParseText(parsed, exact.get(), text.size(), encoding)) << name;
        }
    }
    // Text after a zero byte is not read, and a whole document parses.
    TiXmlDocument document;
    const char withZero[] = "<a>1</a>\0<b>";
    // The length passed is 12: eight bytes of document, the zero and the three of "<b>". Leaving
    // out only the final terminator keeps the extra tag within the range, where reading on would
    // meet an unclosed element.
    EXPECT_TRUE(XmlParseText(document, withZero, sizeof withZero - 1));
    EXPECT_EQ(document.RootElement()->ValueStr(), "a");
    EXPECT_EQ(document.RootElement()->NextSiblingElement(), nullptr);
}

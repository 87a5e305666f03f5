// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/ui/text/string_table.h"
#include "tests/engine/files/file_test_support.h"

namespace QN50 {
namespace {

// Both strings go into the XML as they are, so a caller must pass text that is already escaped, as
// the title row does with "&amp;". The three spaces before <Row> matter too: the damaged-file test
// searches for them to find where a row begins.
std::string Row(const std::string& label, const std::string& text) {
    return "   <Row>\n    <Cell><Data ss:Type=\"String\">" + label +
           "</Data></Cell>\n    <Cell><Data ss:Type=\"String\">" + text + "</Data></Cell>\n   </Row>\n";
}

std::string Sheet(const std::string& rows) {
    return "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           " <Worksheet ss:Name=\"Strings\">\n  <Table>\n" +
           rows + "  </Table>\n </Worksheet>\n</Workbook>\n";
}

// Least significant byte first, whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The compressed container: "ZXML", packed size, plain size, zlib stream.
std::string Zxml(const std::string& text, int64_t plainSize = -1) {
    // compressBound gives the worst case, so the buffer is large enough for any input. compress
    // then overwrites packedSize with the length really used, and the resize drops the unused
    // tail, which would otherwise be counted in the header.
    uLongf packedSize = compressBound(text.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(text.data()), text.size());
    packed.resize(packedSize);
    std::string file = "ZXML";
    PutU32(file, static_cast<uint32_t>(packed.size()));
    // A negative plainSize writes the true length; any other value is written as given, which lets
    // a test make a header that disagrees with its stream.
    PutU32(file, static_cast<uint32_t>(plainSize >= 0 ? plainSize : static_cast<int64_t>(text.size())));
    return file + packed;
}

// Twelve full rows, one row with a label alone and one with an empty cell. The last adds no label,
// so the table counts 13; a row added here changes that number in the damaged-file test. FLASH_b
// stands before FLASH_a on purpose, to show that the flash labels come back in label order.
const std::string kStrings =
    Sheet(Row("greeting", "Hello %1%!") + Row("percent", "100%% sure") + Row("nested", "Say: %greeting%") +
          Row("title", "Quill &amp; Mere &#x263A;") + Row("five", "%1%-%2%-%3%-%4%-%5%") + Row("six", "%6%") +
          Row("missingRef", "see %nowhere%") + Row("hello", "Hello World") + Row("open", "50% off") +
          Row("FLASH_b", "second") + Row("FLASH_a", "first") + Row("flash1_2", "old") +
          "   <Row><Cell><Data>lonely</Data></Cell></Row>\n" + "   <Row><Cell></Cell></Row>\n");

class StringTable : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        Write({{"assets/strings.xml", kStrings}, {"assets/strings.zxml", Zxml(kStrings)}});
        // The index is built after the files are written. Tests that add more files under assets
        // build it again before they load them by bare name.
        BuildFileIndex();
    }
};

TEST_F(StringTable, FillsArgumentsLabelsAndPercents) {
    TStringTable table;
    ASSERT_TRUE(table.Load("strings.xml"));
    struct Case {
        const char* label;
        const char* a1;
        const char* expected;
    };
    // Arguments are put in before labels and percents are resolved: greeting with "%hello%"
    // becomes "Hello %hello%!" and then "Hello Hello World!". The text of a label is not scanned
    // again, so nested keeps its "%1%" even though an argument is given.
    const Case cases[] = {
        {"greeting", "Anna", "Hello Anna!"},
        {"percent", "", "100% sure"},
        // Another label's text goes in as it stands: its own directives are not filled.
        {"nested", "Anna", "Say: Hello %1%!"},
        {"title", "", "Quill & Mere \xE2\x98\xBA"},
        // An argument that is itself "%%" or "%label%".
        {"greeting", "%%", "Hello %!"},
        {"greeting", "%hello%", "Hello Hello World!"},
        // Failures: argument 6, a missing label, an argument naming a missing label or only "%...".
        {"six", "", "#####"},
        {"missingRef", "", "#####"},
        {"greeting", "%nowhere%", "#####"},
        {"greeting", "%x", "#####"},
        {"absent", "", "#####"},
        // A row whose text cell is missing gives an empty text.
        {"lonely", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(table.GetString(c.label, c.a1), TString(c.expected)) << c.label;
    EXPECT_EQ(table.GetString("five", "a", "b", "c", "d", "e"), TString("a-b-c-d-e"));

    // An unmatched "%" is logged; the text after it stays as it is.
    EXPECT_EQ(table.GetString("open"), TString("50% off"));
    // Read after the loop, because the line about 'absent' was logged by one of its cases.
    const std::string log = LogText();
    EXPECT_NE(log.find("Non-matched percent (%) escape found in string 50% off, 'open'"), std::string::npos);
    EXPECT_NE(log.find(" ##### : Missing string for label 'absent'"), std::string::npos);

    // The label is used nowhere else in this test, so finding it in the log could only come from
    // this lookup.
    table.SetQuiet(true);
    table.GetString("quietly");
    EXPECT_EQ(LogText().find("quietly"), std::string::npos);

    // The setting acts on a table that is already loaded. Each character other than a space
    // becomes one x, counted in characters and not bytes: the three-byte sign at the end of title
    // gives a single x.
    SetConfig("stringtest", "1");
    EXPECT_EQ(table.GetString("hello"), TString("xxxxx xxxxx"));
    EXPECT_EQ(table.GetString("title"), TString("xxxxx x xxxx x"));
}

TEST_F(StringTable, CompressedFilesReadLikePlainOnes) {
    TStringTable plain, packed;
    ASSERT_TRUE(plain.Load("strings.xml"));
    ASSERT_TRUE(packed.Load("strings.zxml"));
    EXPECT_EQ(packed.GetCount(), plain.GetCount());
    // Five arguments are passed to every label; those a text does not use are ignored.
    for (const char* label : {"greeting", "percent", "nested", "title", "five", "hello", "FLASH_a"}) {
        EXPECT_EQ(packed.GetString(label, "Anna", "b", "c", "d", "e"),
                  plain.GetString(label, "Anna", "b", "c", "d", "e"))
            << label;
    }

    // Damaged containers are refused and leave the table as it was: sizes the file cannot hold, a plain
    // size that is not the text's, a cut header.
    std::string cut = Zxml(kStrings);
    // The header still promises the full packed size, ten bytes more than now follow it.
    cut.resize(cut.size() - 10);
    std::string bigPacked = Zxml(kStrings);
    // Bytes 4 and 5 are the low half of the packed size, so the header now claims 65535 bytes, far
    // more than this small file holds.
    bigPacked[4] = '\xFF';
    bigPacked[5] = '\xFF';
    // The names end in .xml, so these must be recognised as containers by their first bytes. The
    // header case passes its length, 6, because the string holds a zero byte at which a plain
    // literal would end.
    Write({{"assets/cut.xml", cut},
           {"assets/big.xml", bigPacked},
           {"assets/short.xml", Zxml(kStrings, 100)},
           {"assets/huge.xml", Zxml(kStrings, 0x7FFFFFFF)},
           {"assets/header.xml", std::string("ZXML\x10\x00", 6)}});
    BuildFileIndex();
    for (const char* name : {"cut.xml", "big.xml", "short.xml", "huge.xml", "header.xml"}) {
        EXPECT_FALSE(packed.AddFile(name)) << name;
        // Checked after every refusal, since a partial read could have replaced or dropped labels.
        EXPECT_EQ(packed.GetString("hello"), TString("Hello World")) << name;
    }
    EXPECT_FALSE(packed.AddFile("none.xml"));
}

TEST_F(StringTable, LaterFilesOverrideEarlierLabels) {
    // The "user:" prefix reads from the first root, so the file written next needs no new index.
    SetFileSystemRoots((m_root / "user").c_str(), (m_root / "common").c_str(), "");
    Write("user/strings_extra.xml", Sheet(Row("hello", "Hi there") + Row("added", "new")));
    TStringTable table;
    ASSERT_TRUE(table.Load("strings.xml"));
    ASSERT_TRUE(table.AddFile("user:strings_extra.xml"));
    EXPECT_EQ(table.GetString("hello"), TString("Hi there"));
    EXPECT_EQ(table.GetString("added"), TString("new"));
    EXPECT_EQ(table.GetString("greeting", "Bo"), TString("Hello Bo!"));
    // Load starts again from an empty table.
    ASSERT_TRUE(table.Load("user:strings_extra.xml"));
    EXPECT_FALSE(table.Has("greeting"));
    // Labels compare exactly.
    EXPECT_FALSE(table.Has("Hello"));
}

TEST_F(StringTable, DamagedFilesSayInTheLogWhatTheyLose) {
    const std::string three = Sheet(Row("one", "1") + Row("two", "2") + Row("three", "3"));
    // Cut inside the third row, and cut between rows: the rows before the cut are read.
    const std::string insideRow = three.substr(0, three.find("three") + 2);
    // The search starts at "two", so it finds the start of the third row and the text ends just
    // after the second.
    const std::string betweenRows = three.substr(0, three.find("   <Row>", three.find("two")));
    Write({{"assets/empty.xml", ""},
           {"assets/junk.xml", "\x89PNG\r\n not a string file at all"},
           {"assets/inside.xml", insideRow},
           {"assets/between.xml", betweenRows},
           {"assets/tail.xml", three + "<!-- exported by hand -->\n"},
           {"assets/bare.xml", "<Table>" + Row("one", "1") + "</Table >"}});
    BuildFileIndex();
    struct Case {
        const char* file;
        size_t labels;
        const char* logged;  // nullptr: nothing is said
    } const cases[] = {
        {"empty.xml", 0, "String file empty.xml is empty: it adds no labels."},
        {"junk.xml", 0, "String file junk.xml holds no rows: it adds no labels."},
        {"inside.xml", 2, "String file inside.xml is cut short: only the 2 labels before its end were read."},
        {"between.xml", 2,
         "String file between.xml is cut short: only the 2 labels before its end were read."},
        {"tail.xml", 3, nullptr},
        {"bare.xml", 1, nullptr},
        {"strings.xml", 13, nullptr},
    };
    for (const Case& c : cases) {
        TStringTable table;
        // Loading succeeds even when no label was read; the count and the log are what tell a
        // damaged file from a whole one.
        EXPECT_TRUE(table.Load(c.file)) << c.file;
        EXPECT_EQ(table.GetCount(), c.labels) << c.file;
        const std::string log = LogText();
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            // Searching with the file's name keeps messages about earlier cases from matching.
            EXPECT_EQ(log.find(std::string("String file ") + c.file), std::string::npos) << log;
        }
    }
}

TEST_F(StringTable, FlashLabels) {
    TStringTable table;
    ASSERT_TRUE(table.Load("strings.xml"));
    TStringTable::TEntries entries;
    // flash1_2 is left out here because the table has labels beginning with FLASH_.
    table.GetFlashLabels(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, TString("FLASH_a"));
    EXPECT_EQ(entries[1].second, TString("second"));

    // With no FLASH_ label in the table, the older form is taken: "flash" followed directly by a
    // digit. flash_1 and flashy do not fit it.
    Write("assets/old.xml",
          Sheet(Row("flash1_2", "one") + Row("flash3", "two") + Row("flash_1", "no") + Row("flashy", "no")));
    BuildFileIndex();
    ASSERT_TRUE(table.Load("old.xml"));
    entries.clear();
    table.GetFlashLabels(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, TString("one"));
    EXPECT_EQ(entries[1].second, TString("two"));
}

}  // namespace
}  // namespace QN50

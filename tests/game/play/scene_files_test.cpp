// SPDX-License-Identifier: MIT
// Scene sources read without the engine running: the split cache's "coords.txt" (well formed, odd and
// broken), split image names, and layered PSD files written by tools/mkpsd, whole, at 16 bits and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/play/psd_layers.h"
#include "game/play/split_cache.h"
#include "tests/tree_paths.h"

namespace {

using namespace QN50;

// The length comes from ByteLength, not from a terminating null, so a name with a null byte inside
// keeps everything after it. RawBytesAndNullsStayInTheName depends on that.
std::string Str(const TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

// Binary mode keeps line-feed and control bytes as they are on disk. A file that can't be opened
// gives an empty vector and no error, so a caller that needs the content has to check the size.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scene's name is both the folder and the file: "room" gives <fixtures>/room/room.psd.
std::string Fixture(const char* name) {
    return qntest::BuildPath(QN_SCENE_FIXTURES) + "/" + name + "/" + name + ".psd";
}

// The file's bytes live only until this returns, while the tests go on to use `layers`; whatever
// they ask for later has to come from what Read kept.
bool ReadFixture(CPsdLayers& layers, const char* name) {
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(name));
    return layers.Read(bytes.data(), bytes.size(), name);
}

// A parsed record with its name as a std::string, so that the tables below can be written as plain
// literals and compared with ==.
struct TRecord {
    std::string name;
    int x;
    int y;
};

// Returns the records even when the parser answers false, so a case can check both what was kept
// before the break and the answer itself, which goes to `complete` when the caller wants it.
std::vector<TRecord> Parse(const std::string& text, bool* complete = nullptr) {
    std::vector<SplitRecord> records;
    const bool ok =
        ParseSplitCoords(reinterpret_cast<const uint8_t*>(text.data()), text.size(), records, "coords.txt");
    if (complete) *complete = ok;
    std::vector<TRecord> out;
    for (const SplitRecord& record : records) out.push_back({Str(record.name), record.x, record.y});
    return out;
}

TEST(SplitCoords, RecordsAreReadAsTheFileHoldsThem) {
    struct TCase {
        const char* what;
        std::string text;
        std::vector<TRecord> records;
        bool complete;
    };
    // The commas decide whether a text is complete: "a.png, 1\n" lacks the second one and fails,
    // while "a.png, 1," has both and gives y = 0. Missing or unreadable numbers are no failure,
    // and a text as short as "a\n" counts as complete with no record.
    const TCase cases[] = {
        {"two lines",
         "Background.png, 512, 384\npick-cup.png, 120, 65\n",
         {{"Background.png", 512, 384}, {"pick-cup.png", 120, 65}},
         true},
        {"one record of 8 bytes", "a, 1, 2\n", {{"a", 1, 2}}, true},
        {"2 bytes are no record", "a\n", {}, true},
        {"empty", "", {}, true},
        {"carriage returns", "a.png, 3, 4\r\nb.png, 5, 6\r\n", {{"a.png", 3, 4}, {"b.png", 5, 6}}, true},
        {"negative and signed", "a.png, -10, +20\n", {{"a.png", -10, 20}}, true},
        {"last line without a line feed",
         "a.png, 1, 2\nb.png, 7, 8",
         {{"a.png", 1, 2}, {"b.png", 7, 8}},
         true},
        {"a blank and a tab before the number", "a.png,  \t9, 10\n", {{"a.png", 9, 10}}, true},
        {"no numbers read as 0", "a.png, x, \n", {{"a.png", 0, 0}}, true},
        {"a number stops at the first other byte", "a.png, 12px, 3.5\n", {{"a.png", 12, 3}}, true},
        {"too large saturates",
         "a.png, 99999999999, -99999999999\n",
         {{"a.png", 2147483647, -2147483648}},
         true},
        {"spaces in names", "old chest.png, 1, 2\n", {{"old chest.png", 1, 2}}, true},
        // Broken files end the reading at the broken record and keep what came before.
        {"no comma after the name", "a.png, 1, 2\nbroken line\n", {{"a.png", 1, 2}}, false},
        {"no comma after x", "a.png, 1\n", {}, false},
        {"cut after the name's comma", "a.png,", {}, false},
        {"cut after x's comma", "a.png, 1,", {{"a.png", 1, 0}}, true},
    };
    for (const TCase& c : cases) {
        // Starts as the opposite of what most cases expect; Parse overwrites it in each round.
        bool complete = false;
        const std::vector<TRecord> records = Parse(c.text, &complete);
        EXPECT_EQ(complete, c.complete) << c.what;
        // An assertion, as the loop below indexes both lists by the same i and would run past the
        // shorter one.
        ASSERT_EQ(records.size(), c.records.size()) << c.what;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].name, c.records[i].name) << c.what;
            EXPECT_EQ(records[i].x, c.records[i].x) << c.what;
            EXPECT_EQ(records[i].y, c.records[i].y) << c.what;
        }
    }
}

TEST(SplitCoords, RawBytesAndNullsStayInTheName) {
    // The length is given because a plain literal would end at the null. The name takes 9 bytes
    // and ", 1, 2" another 6, which makes 15: the line feed is left out, so the record ends with
    // the text.
    const std::string text("\xc3\xa9t\xe9\0.png, 1, 2\n", 15);
    const std::vector<TRecord> records = Parse(text);
    ASSERT_EQ(records.size(), 1u);
    // Nine bytes means that the null did not cut the name and that the lone \xe9 was not turned
    // into a longer sequence.
    EXPECT_EQ(records[0].name.size(), 9u);
    EXPECT_EQ(records[0].name[2], 't');
}

TEST(SplitCoords, LayerNamesDropTheExtensionAndAFrameSuffix) {
    // The extension goes from the last dot ("a.b.png" gives "a.b"), then one ending of "-m" and a
    // digit. Only one is taken, so "a-m1-m2.png" keeps its "-m1", and "-mx", "-main" or a bare
    // "-m" is part of the name.
    const std::pair<const char*, const char*> cases[] = {
        {"rug-m2.png", "rug"},
        {"room-main.png", "room-main"},
        {"lamp-m1.png", "lamp"},
        {"lamp-mx.png", "lamp-mx"},
        {"pick-cup.png", "pick-cup"},
        {"Background", "Background"},
        {"a-m1-m2.png", "a-m1"},
        {"a.b.png", "a.b"},
        {"x-m", "x-m"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(Str(SplitLayerName(file)), name) << file;
}

TEST(PsdLayers, EveryLayerWithItsNamePlaceAndSize) {
    CPsdLayers layers;
    ASSERT_TRUE(ReadFixture(layers, "room"));
    struct TLayer {
        const char* label;
        int left, top, width, height;
    };
    // The order matters: a position here is the index GetLayer and GetRgba take. Labels can't
    // stand in for it, since "pick-cup" is at 2 and 3 and "Background" at 1 and 12.
    const TLayer expected[] = {
        {"", 0, 0, 320, 240},  // the composite
        {"Background", 0, 0, 320, 240},
        {"pick-cup", 100, 50, 40, 30},
        {"pick-cup", 200, 150, 40, 30},
        {"key-room-brass_key", 250, 20, 20, 20},
        {"inv-old_coin", 20, 200, 24, 16},
        {"pre-old_coin-chest", 140, 180, 60, 40},
        {"sub1-door", 280, 100, 30, 60},
        {"night-scn-pick-owl", 60, 60, 16, 16},
        {"shadow", 120, 100, 80, 20},
        {"pick-lamp", 40, 100, 20, 40},
        {"pick-edge", -10, 20, 20, 20},  // left of the canvas: the sign is kept
        {"Background", 0, 0, 320, 240},
        {"pick-vase", 150, 90, 30, 50},
        {"sub0-back", 0, 0, 40, 40},
        {"req-lock", 290, 210, 20, 20},
    };
    ASSERT_EQ(layers.GetCount(), std::size(expected));
    // Starts after the composite, of which only the empty label is checked, after the loop.
    for (size_t i = 1; i < layers.GetCount(); ++i) {
        const CPsdLayers::SLayer& layer = layers.GetLayer(i);
        EXPECT_EQ(Str(layer.label), expected[i].label) << i;
        EXPECT_EQ(layer.left, expected[i].left) << expected[i].label;
        EXPECT_EQ(layer.top, expected[i].top) << expected[i].label;
        EXPECT_EQ(layer.pageWidth, expected[i].width) << expected[i].label;
        EXPECT_EQ(layer.pageHeight, expected[i].height) << expected[i].label;
        // The pixel columns and rows equal the page size even for "pick-edge", which begins at
        // -10: the part outside the canvas is not cropped away.
        EXPECT_EQ(layer.columns, expected[i].width) << expected[i].label;
        EXPECT_EQ(layer.rows, expected[i].height) << expected[i].label;
    }
    EXPECT_TRUE(layers.GetLayer(0).label.IsEmpty());
}

// The pixel at (x, y) of a layer as RGBA.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& rgba, int columns, int x, int y) {
    // Rows follow one another without padding, 4 bytes a pixel: (20, 15) in a layer 40 wide is at
    // (15 * 40 + 20) * 4 = 2480. There is no bounds check, so callers assert the buffer's size
    // first.
    const size_t at = (static_cast<size_t>(y) * columns + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

TEST(PsdLayers, PixelsComeOutAsEightBitRgbaAtEitherDepth) {
    for (const char* scene : {"room", "deep"}) {
        CPsdLayers layers;
        ASSERT_TRUE(ReadFixture(layers, scene)) << scene;
        // pick-cup: an ellipse of #c08040 on a transparent layer of 40 x 30.
        const std::vector<uint8_t> cup = layers.GetRgba(2);
        ASSERT_EQ(cup.size(), 40u * 30u * 4u) << scene;
        EXPECT_EQ(Pixel(cup, 40, 20, 15), (std::vector<uint8_t>{0xc0, 0x80, 0x40, 0xff})) << scene;
        // The corner lies outside the ellipse; only its alpha is compared, as the colour under a
        // transparent pixel doesn't show.
        EXPECT_EQ(Pixel(cup, 40, 0, 0)[3], 0) << scene;
        // The background is opaque everywhere.
        const std::vector<uint8_t> background = layers.GetRgba(1);
        ASSERT_EQ(background.size(), 320u * 240u * 4u) << scene;
        // The last pixel of the layer, at byte 307196 of 307200, so the picture has to be filled
        // to its end.
        EXPECT_EQ(Pixel(background, 320, 319, 239), (std::vector<uint8_t>{0x30, 0x40, 0x50, 0xff})) << scene;
    }
}

TEST(PsdLayers, DamagedFilesFailCleanly) {
    const std::vector<uint8_t> whole = ReadBytes(Fixture("room"));
    ASSERT_GT(whole.size(), 1000u);
    // One object takes every read in this test, good and bad, so anything left over from an
    // earlier read would show in a later check.
    CPsdLayers layers;
    // Cut short anywhere: in the header, in the layer records, in the pixel data.
    for (size_t length : {size_t{0}, size_t{3}, size_t{4}, size_t{26}, size_t{40}, size_t{200},
                          whole.size() / 3, whole.size() / 2, whole.size() - 10}) {
        const bool read = layers.Read(whole.data(), length, "cut.psd");
        if (read) {
            // What the library still makes of a file cut in its last pixels must be consistent.
            for (size_t i = 0; i < layers.GetCount(); ++i) {
                const CPsdLayers::SLayer& layer = layers.GetLayer(i);
                EXPECT_LE(layer.columns, CPsdLayers::kMaxSide);
                // A layer that is reported must deliver its full pixel buffer, even if the file
                // ended inside its data.
                EXPECT_EQ(layers.GetRgba(i).size(), static_cast<size_t>(layer.columns) * layer.rows * 4);
            }
        } else {
            EXPECT_EQ(layers.GetCount(), 0u) << length;
        }
    }
    // Another file type behind a ".psd" name is never handed to another reader.
    const std::vector<uint8_t> png = ReadBytes(qntest::BuildPath(QN_SCENE_FIXTURES) + "/room/split/pick-cup.png");
    EXPECT_FALSE(layers.Read(png.data(), png.size(), "png.psd"));
    const std::string script = "push graphic-context\nviewbox 0 0 1 1\npop graphic-context\n";
    EXPECT_FALSE(layers.Read(script.data(), script.size(), "drawing.psd"));
    // A header that claims a huge picture.
    std::vector<uint8_t> huge(whole.begin(), whole.begin() + 26);
    // The header holds height at byte 14 and width at byte 18, each as 4 bytes with the highest
    // first. Setting the upper halves to 1 turns 240 into 65776 and 320 into 65856.
    huge[14] = 0x00;
    huge[15] = 0x01;  // height 65536 + ...
    huge[18] = 0x00;
    huge[19] = 0x01;
    EXPECT_FALSE(layers.Read(huge.data(), huge.size(), "huge.psd"));
    EXPECT_FALSE(layers.ReadFile("missing.psd"));
    // A file over the size limit is refused before it is read (a sparse file: nothing is written).
    const std::string big = testing::TempDir() + "big.psd";
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 26);
    // One byte over the limit, behind a genuine header, so the size alone is what is wrong at the
    // front of the file.
    std::filesystem::resize_file(big, static_cast<uintmax_t>(CPsdLayers::kMaxFileBytes) + 1);
    EXPECT_FALSE(layers.ReadFile(TString(("::" + big).c_str())));
    std::filesystem::resize_file(big, whole.size());
    // Opening without append empties the file before the whole picture is written. The same path
    // then reads well, which shows that the refusal above came from the size and not from the
    // path.
    std::ofstream(big, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
    EXPECT_TRUE(layers.ReadFile(TString(("::" + big).c_str())));
    std::filesystem::remove(big);
    // Garbage after a good signature and version.
    std::vector<uint8_t> garbage(whole.begin(), whole.begin() + 6);
    // A fixed byte sequence, the same at every run: the low byte of i * 7919 / 8, beginning 0,
    // 221, 187. The largest product is about 32 million and fits an int.
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<uint8_t>(i * 7919 >> 3));
    EXPECT_FALSE(layers.Read(garbage.data(), garbage.size(), "garbage.psd"));
    // The good file still reads after all that.
    EXPECT_TRUE(layers.Read(whole.data(), whole.size(), "room.psd"));
    // The composite and the 15 layers listed in EveryLayerWithItsNamePlaceAndSize.
    EXPECT_EQ(layers.GetCount(), 16u);
}

}  // namespace

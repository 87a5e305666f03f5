// SPDX-License-Identifier: MIT
#include "player/media/image_cache.h"
#include "player/scene/byte_stream.h"
#include "player/scene/file_util.h"
#include "player/scene/store.h"
#include "shim/canvas/recording_canvas.h"
#include "tests/player/media/media_fixture.h"
#include "tests/player/scene/scene_test_support.h"
#include "tools/scene_writer.h"

namespace zp::test {
namespace {

// Builds store files byte by byte or with tools::EncodeStore and checks what TZPStore gives back
// by name. A store is the entries' bytes, then a directory (a record count, then a name, offset
// and size for each entry), then the directory's own offset in the last 4 bytes. The tests open a
// store, read its directory and only then look entries up; two of them reach the store from
// further out, through a scene file and through the image cache.
class StoreTest : public SceneTest {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = folder + "/store" + std::to_string(++count_) + ".zps";
        EXPECT_TRUE(WriteFileAtomic(path, bytes));
        return path;
    }
    int count_ = 0;
};

TEST_F(StoreTest, EntriesAreFoundByTheirUpperCaseNames) {
    TZPWriter w;  // entries "PIC.PNG", "Mixed.png", "SOUNDS\A.OGG" twice (the first counts) and an empty one
    w.Bytes("picture");
    w.Bytes("mixed");
    w.Bytes("first");
    w.Bytes("second");
    const int32_t dir = static_cast<int32_t>(w.Size());
    // Each record is the name, then offset and size within the data: 7 bytes of "picture" put
    // "mixed" at 7, its 5 bytes put "first" at 12, then "second" at 17. The empty entry sits at
    // 23, which is also where the directory starts, and is still valid.
    const std::pair<const char*, std::pair<int32_t, int32_t>> records[] = {{"PIC.PNG", {0, 7}},
                                                                           {"Mixed.png", {7, 5}},
                                                                           {"SOUNDS\\A.OGG", {12, 5}},
                                                                           {"SOUNDS\\A.OGG", {17, 6}},
                                                                           {"EMPTY", {23, 0}}};
    w.Int32(5);
    for (const auto& [name, at] : records) {
        w.String(name);
        w.Int32(at.first);
        w.Int32(at.second);
    }
    w.Int32(dir);
    TZPStore store;
    store.Open(Write(w.Data()));
    ASSERT_TRUE(store.ReadDirectory());
    std::string bytes;
    EXPECT_TRUE(store.ReadEntry("pic.png", bytes));
    EXPECT_EQ(bytes, "picture");
    // The lookup raises the requested name to upper case but takes the directory's names as they
    // are, so a name stored in mixed case cannot be found even by its exact spelling.
    EXPECT_EQ(store.IndexOf("Mixed.png"), -1);
    EXPECT_EQ(store.IndexOf("sounds\\a.ogg"), 2);
    EXPECT_TRUE(store.ReadEntry("SOUNDS\\a.ogg", bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_TRUE(store.ReadEntry("empty", bytes));
    EXPECT_EQ(bytes, "");
    std::string target = ">";
    // The stream form appends: the ">" already in the target must survive, whereas ReadEntry
    // replaces what its string held.
    EXPECT_TRUE(store.ReadToStream("PIC.PNG", target));
    EXPECT_EQ(target, ">picture");
    EXPECT_FALSE(store.ReadEntry("nothing", bytes));
    // While the store is busy even an entry that was just read counts as absent.
    store.SetBusy(true);
    EXPECT_EQ(store.IndexOf("PIC.PNG"), -1);
}

TEST_F(StoreTest, WithoutAFileEveryEntryIsAbsent) {
    TZPStore store;
    store.Open(folder + "/missing.zps");
    // A missing file is no error: the directory reads as empty and the call succeeds, unlike a
    // malformed file, for which it returns false.
    EXPECT_TRUE(store.ReadDirectory());
    EXPECT_EQ(store.IndexOf("ANY"), -1);
}

TEST_F(StoreTest, AMalformedStoreIsRefusedAndTheSceneRunsWithoutIt) {
    const std::string good = tools::EncodeStore({{"a.png", "12345"}, {"b.png", "678"}});
    // Overwrites one 32-bit field in a copy of the good store. The length stays the same, so each
    // patched case breaks a single field.
    auto patched = [&](size_t at, int32_t v) {
        std::string s = good;
        TZPWriter w;
        w.Int32(v);
        s.replace(at, 4, w.Data());
        return s;
    };
    const size_t dir = 8;  // the directory follows the 8 bytes of data
    const size_t firstName = dir + 4;
    // The name is a 4-byte length and the 5 characters of "a.png", so the first record's offset
    // field is at 12 + 4 + 5 = 21 and its size field 4 bytes later, at 25.
    const size_t firstOffset = firstName + 4 + 5;
    // The good store has 50 bytes: 8 of data, 4 for the count, two records of 17 and 4 for the
    // directory offset. Patching an offset to 50 therefore points just past the end, and the
    // negative values check that the fields are treated as signed.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than 4 bytes", "abc"},
        {"directory offset outside the file", patched(good.size() - 4, static_cast<int32_t>(good.size()))},
        {"directory offset outside the file", patched(good.size() - 4, -8)},
        {"directory count does not fit", patched(dir, 1000000)},
        {"directory count does not fit", patched(dir, -1)},
        {"directory record cut short", patched(firstName, 1000)},
        {"directory record cut short", patched(firstName, -5)},
        {"entry outside the file", patched(firstOffset, static_cast<int32_t>(good.size()))},
        {"entry outside the file", patched(firstOffset + 4, INT32_MAX)},
        {"entry outside the file", patched(firstOffset + 4, -1)},
    };
    for (const auto& c : cases) {
        TZPStore store;
        store.Open(Write(c.bytes));
        EXPECT_FALSE(store.ReadDirectory()) << c.what;
        // A refused store must not keep records read before the fault was met; "A.PNG" is intact
        // in several of these files and still has to be absent.
        EXPECT_EQ(store.IndexOf("A.PNG"), -1) << c.what;
        EXPECT_TRUE(Logged(c.what)) << c.what;
    }
    TZPStore store;
    store.Open(Write(good));
    ASSERT_TRUE(store.ReadDirectory());
    std::string bytes;
    EXPECT_TRUE(store.ReadEntry("b.png", bytes));
    EXPECT_EQ(bytes, "678");
}

TEST_F(StoreTest, TheSceneOpensTheStoreBesideIt) {
    TZPWriter scene;
    scene.String("TZPDB");
    scene.Int32(0);
    ASSERT_TRUE(WriteFileAtomic(folder + "/game.zpv", scene.Data()));
    ASSERT_TRUE(WriteFileAtomic(folder + "/game.zps", tools::EncodeStore({{"sounds/click.ogg", "ogg"}})));
    // Only the scene's path is passed on; the store is found by the same base name with the
    // extension .zps.
    ASSERT_TRUE(doc->LoadSceneFile(folder + "/game.zpv"));
    std::string bytes;
    EXPECT_TRUE(doc->Store().ReadEntry("SOUNDS\\CLICK.OGG", bytes));
    EXPECT_EQ(bytes, "ogg");
}

TEST_F(StoreTest, TheImageCacheReadsPicturesFromTheStore) {
    // A 2 x 1 bitmap, red then green, under a folder name.
    const std::vector<uint8_t> bitmap = IndexedBitmap(2, 1, {0xFF0000, 0x00FF00}, {0, 1});
    TZPStore store;
    store.Open(Write(tools::EncodeStore({{"pics/dot.bmp", std::string(bitmap.begin(), bitmap.end())}})));
    ASSERT_TRUE(store.ReadDirectory());
    struct Host : FakeHost {
        IMediaStore* zps = nullptr;
        IMediaStore* Store() override { return zps; }
    } host;
    host.folder = folder;  // nothing beside the program: the store is the only source
    host.zps = &store;
    shim::canvas::TRecordingCanvas canvas;
    TImageCache cache(canvas, host);
    // The picture was packed with a forward slash and is asked for with a backslash, the separator
    // the scripts use.
    TZPIm* dot = cache.LoadImage("pics\\dot.bmp", false);
    ASSERT_TRUE(dot->Texture);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(canvas.ReadPattern(*dot->Texture, 0, pixels));
    ASSERT_EQ(pixels.size(), 2u);
    // The mask drops the top byte, so only the colour is compared.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[1] & 0xFFFFFF, 0x00FF00u);
    EXPECT_TRUE(cache.LoadImage("pics\\none.bmp", false)->Missing);
}

}  // namespace
}  // namespace zp::test

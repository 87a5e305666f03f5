// SPDX-License-Identifier: MIT
// The demo's committed scenes match the layer tables they were written from (tools/make_demo_scenes.sh):
// every record of a split cache with its centre and image, the level's own pictures beside it; and the
// hidden-object scenes' things to click are solid at their middles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/play/split_cache.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/tree_paths.h"
#include "tools/scene_table.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = qntest::SourcePath(QN_DEMO_ROOT);

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

tools::TSceneTable Table(const std::string& level) {
    tools::TSceneTable table;
    std::string error;
    EXPECT_TRUE(
        tools::ReadSceneTable((kDemo / "scenes" / (level + ".txt")).string(), table, &error))
        << error;
    return table;
}

TEST(DemoScenes, TheSplitCachesHoldTheirTables) {
    // Every level with a scene table, and the pictures the game derives from its layers' names beside its
    // cache: key items and inventory icons, and the solve animation of the hold's crate.
    const std::map<std::string, std::vector<const char*>> derived = {
        {"gangway", {"brass_key.png", "old_coin.png"}},
        {"hold", {"ship_log.png", "crowbar.png", "crate.xml", "crate.png"}},
        {"cabin", {"medal.png", "keyring.png"}},
    };
    std::set<std::string> levels;
    for (const fs::directory_entry& entry : fs::directory_iterator(kDemo / "scenes"))
        if (entry.path().extension() == ".txt") levels.insert(entry.path().stem().string());
    EXPECT_GE(levels.size(), 7u);
    for (const auto& [level, pictures] : derived) EXPECT_TRUE(levels.count(level)) << level;
    for (const std::string& level : levels) {
        const auto found = derived.find(level);
        const std::vector<const char*> pictures =
            found == derived.end() ? std::vector<const char*>() : found->second;
        SCOPED_TRACE(level);
        const tools::TSceneTable table = Table(level);
        const fs::path folder = kDemo / "assets/find" / level;
        EXPECT_FALSE(fs::exists(folder / (std::string(level) + ".psd")));
        const std::vector<uint8_t> coords = ReadBytes(folder / "split/coords.txt");
        std::vector<SplitRecord> records;
        ASSERT_TRUE(ParseSplitCoords(coords.data(), coords.size(), records, "coords.txt"));
        ASSERT_EQ(records.size(), table.layers.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const tools::TSceneLayer& expected = table.layers[i];
            EXPECT_EQ(std::string(records[i].name.CStr()), expected.splitFile);
            EXPECT_EQ(std::string(SplitLayerName(records[i].name).CStr()), expected.name);
            EXPECT_EQ(records[i].x, expected.left + expected.width / 2) << expected.name;
            EXPECT_EQ(records[i].y, expected.top + expected.height / 2) << expected.name;
            EXPECT_TRUE(fs::exists(folder / "split" / expected.splitFile)) << expected.splitFile;
        }
        for (const char* picture : pictures) EXPECT_TRUE(fs::exists(folder / picture)) << picture;
    }
}

// A thing to find, or to click to go on, is taken where a player aims first, at its middle: no such layer is
// a bare outline or a ring with nothing inside (a click's alpha test there would miss). Pictures of the
// split caches, at their layers' centres.
TEST(DemoScenes, EveryThingToClickIsSolidAtItsMiddle) {
    for (const char* level : {"gangway", "hold", "cabin"}) {
        SCOPED_TRACE(level);
        const tools::TSceneTable table = Table(level);
        for (const tools::TSceneLayer& layer : table.layers) {
            const std::string& name = layer.name;
            const bool clicked = name.find("pick-") != std::string::npos || name.find("key-") != std::string::npos ||
                                 name.find("inv-") != std::string::npos || name.find("pre-") != std::string::npos ||
                                 name.find("req-") != std::string::npos || name.find("sub") != std::string::npos;
            if (!clicked || layer.splitFile.find(".png") == std::string::npos) continue;
            qntest::TestImage picture;
            ASSERT_TRUE(qntest::ReadPng((kDemo / "assets/find" / level / "split" / layer.splitFile).string(), picture))
                << layer.splitFile;
            ASSERT_EQ(picture.width, layer.width) << name;
            const uint32_t middle = picture.At(picture.width / 2, picture.height / 2);
            EXPECT_GT(middle >> 24, 0u) << name << " is clear at its middle";
        }
    }
}

}  // namespace

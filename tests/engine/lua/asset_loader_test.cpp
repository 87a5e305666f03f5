// SPDX-License-Identifier: MIT
#include "engine/lua/asset_loader.h"
#include "engine/lua/script_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "tests/engine/assets/test_asset.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;
using namespace QN50::test;

namespace {

TLoadLog g_log;
std::vector<std::string> g_made;

// Like the texture factory: the asset is made and queued for the loader thread at once.
TAssetPtr QueueingFactory(const TString& name) {
    g_made.push_back(name.CStr());
    auto asset = MakeTestAsset(name, &g_log);
    asset->QueueLoad(false);
    return asset;
}

class AssetLoaderTest : public qntest::TempTree {
protected:
    void SetUp() override {
        qntest::TempTree::SetUp();
        SetCurrentThreadIndex();
        g_made.clear();
        g_log.Clear();
        for (const char* extension : {"png", "xml", "ogg"}) RegisterAssetFactory(extension, QueueingFactory);
        m_manager = std::make_unique<TAssetManager>();
        Write({{"assets/gfx/a.png", ""},
               {"assets/gfx/b.png", ""},
               {"assets/gfx/z.png", ""},
               {"assets/gfx/sub/c.png", ""},
               {"assets/gfx/sub/deep/d.png", ""},
               {"assets/gfx/other/e.png", ""},
               {"assets/sfx/x.ogg", ""},
               {"assets/sfx/x.ogg.bak", ""}});
    }
    void TearDown() override {
        m_manager.reset();
        ClearAssetFactories();
        qntest::TempTree::TearDown();
    }

    // Writes the list file and indexes the asset folder.
    void List(const std::string& text) {
        Write("assets/list.lua", text);
        BuildFileIndex();
    }

    static std::vector<std::string> Names(const std::vector<TString>& names) {
        std::vector<std::string> result;
        for (const TString& name : names) result.push_back(name.CStr());
        return result;
    }

    std::unique_ptr<TAssetManager> m_manager;
};

TEST_F(AssetLoaderTest, GroupsCollectMasksWithFlagsAndExclusions) {
    const struct {
        const char* list;
        std::vector<std::string> collected;
    } cases[] = {
        // A folder mask takes the whole tree; "-" takes a subtree out again, also where flags gave its
        // names options. Flags of every enclosing prefix apply, the longest first, past a sibling's.
        {"SetFlags('gfx/', 'alpha,mipmap') SetFlags('gfx/other/', 'noalpha')\n"
         "menu = { 'gfx/*', '-gfx/sub/*', { 'sfx/x.ogg' } }",
         {"gfx/a.png?alpha,mipmap", "gfx/b.png?alpha,mipmap", "gfx/other/e.png?noalpha,alpha,mipmap",
          "gfx/z.png?alpha,mipmap", "sfx/x.ogg"}},
        // A prefix may be the whole name.
        {"SetFlags('sfx/x.ogg', 'inmemory') menu = { 'sfx/x.ogg' }", {"sfx/x.ogg?inmemory"}},
        // The helpers: Add stays in the folder, AddTree descends, Exclude and ExcludeTree take out.
        {"Add('gfx/*') Add('sfx/x.ogg') menu = {}", {"gfx/a.png", "gfx/b.png", "gfx/z.png", "sfx/x.ogg"}},
        {"AddTree('gfx/sub/') Exclude('gfx/sub/c') menu = {}", {"gfx/sub/deep/d.png"}},
        {"AddTree('gfx/') ExcludeTree('gfx/') menu = {}", {}},
        // A file's own name gives that file alone, not longer names beginning with it.
        {"menu = { 'sfx/x.ogg' }", {"sfx/x.ogg"}},
        // An exclusion takes every entry of the file, whatever its options, past longer names that sort
        // between them; those stay.
        {"SetFlags('sfx/', 'inmemory') menu = { 'sfx/*', '-sfx/x.ogg' }", {"sfx/x.ogg.bak?inmemory"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        List(c.list);
        TAssetLoader loader;
        EXPECT_TRUE(loader.RunScript("list.lua", "menu"));
        EXPECT_EQ(Names(loader.GetCollected()), c.collected);
    }
}

TEST_F(AssetLoaderTest, ScriptsLoadAsCompiledCode) {
    RegisterScriptCodeAssets();
    Write({{"assets/scripts/a.lua", "return 1 + 1"}, {"assets/scripts/broken.lua", "return ("}});
    List("level = { 'scripts/*' }");
    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript("list.lua", "level"));
    loader.Start();
    ASSERT_EQ(loader.GetLoaded().size(), 1u);
    EXPECT_TRUE(loader.GetLoaded()[0]->IsKindOf(TScriptCode::GetClassId()));
    EXPECT_EQ(LogText().find("Failed to load scripts/a.lua"), std::string::npos);
    EXPECT_NE(LogText().find("TAssetLoader Failed to load scripts/broken.lua"), std::string::npos);
    // Asked for by name, the same compiled code; options do not change the file read.
    EXPECT_EQ(m_manager->LoadAsset("scripts/a.lua"), loader.GetLoaded()[0]);
    EXPECT_NE(m_manager->LoadAsset("scripts/a.lua?mipmap"), nullptr);
}

TEST_F(AssetLoaderTest, StartLoadsInTheBackgroundAndKeepsTheAssets) {
    Write({{"assets/anim/walk.xml", ""},
           {"assets/anim/walk0001.png", ""},
           {"assets/anim/walk0002.png", ""},
           {"assets/anim/run.png", ""},
           {"assets/anim/notes.txt", ""}});
    List("SetFlags('anim/', 'alpha') level = { 'anim/*' }");
    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript("list.lua", "level"));
    loader.Start();

    // The animation's frames are its own business; a name no factory takes is logged and skipped.
    EXPECT_EQ(g_made, (std::vector<std::string>{"anim/run.png?alpha", "anim/walk.xml?alpha"}));
    EXPECT_NE(LogText().find("TAssetLoader Failed to load anim/notes.txt"), std::string::npos);
    ASSERT_EQ(loader.GetLoaded().size(), 2u);
    EXPECT_TRUE(loader.GetCollected().empty());
    for (const TAssetPtr& asset : loader.GetLoaded()) {
        EXPECT_TRUE(WaitUntil([&] { return asset->GetState() == TAsset::kLoaded; }));
        EXPECT_NE(static_cast<TTestAsset*>(asset.get())->GetLoadThread(), GetCurrentThreadIdentity());
    }
    // Kept alive by the loader: the cache still finds them.
    EXPECT_EQ(m_manager->FindAsset("anim/run.png?alpha"), loader.GetLoaded()[0]);

    // A second start has nothing left to do.
    loader.Start();
    EXPECT_EQ(g_made.size(), 2u);
}

TEST_F(AssetLoaderTest, FailuresKeepWhatWasCollected) {
    const struct {
        const char* list;
        const char* group;
        std::vector<std::string> collected;
    } cases[] = {
        // The group names no table: false, but what the file collected itself stays.
        {"Add('sfx/x.ogg') menu = 'gfx/*'", "menu", {"sfx/x.ogg"}},
        {"Add('sfx/x.ogg')", "nothing", {"sfx/x.ogg"}},
        // A Lua error inside the group's masks.
        {"menu = { 'sfx/x.ogg', 42, true, 'gfx/a*' }", "menu", {"sfx/x.ogg"}},
        // A Lua error in the file after some names were collected.
        {"Add('gfx/a*') error('broken list')", "", {"gfx/a.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        List(c.list);
        TAssetLoader loader;
        EXPECT_FALSE(loader.RunScript("list.lua", c.group));
        EXPECT_EQ(Names(loader.GetCollected()), c.collected);
    }
    EXPECT_NE(LogText().find("broken list"), std::string::npos);

    TAssetLoader loader;
    EXPECT_FALSE(loader.RunScript("missing.lua", "menu"));
    EXPECT_TRUE(loader.GetCollected().empty());
}

// A list file may start loading itself, and a loader keeps adding to what it holds over several runs.
TEST_F(AssetLoaderTest, ListFilesStartLoadingAndRunsAccumulate) {
    List("menu = { 'gfx/a*' } level = { 'gfx/b*' } Add('sfx/x.ogg') Start()");
    TAssetLoader loader;
    EXPECT_TRUE(loader.RunScript("list.lua", "menu"));
    EXPECT_EQ(g_made, (std::vector<std::string>{"sfx/x.ogg"}));
    loader.Start();
    EXPECT_TRUE(loader.RunScript("list.lua", "level"));
    loader.Start();
    // The second request for the same name finds the cached asset.
    EXPECT_EQ(g_made, (std::vector<std::string>{"sfx/x.ogg", "gfx/a.png", "gfx/b.png"}));
    ASSERT_EQ(loader.GetLoaded().size(), 4u);
    EXPECT_EQ(loader.GetLoaded()[0], loader.GetLoaded()[2]);
}

}  // namespace

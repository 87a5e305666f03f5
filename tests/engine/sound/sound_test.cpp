// SPDX-License-Identifier: MIT
// The sound asset: names found with their probe extensions, options kept, one asset per name, loading
// before playing, and sounds through the asset manager.
#include "engine/sound/sound.h"

#include <gtest/gtest.h>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;

namespace {

class Sounds : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        Write({{"assets/sfx/click.ogg", "OggS not really"},
               {"assets/sfx/voice.spx", "Speex"},
               {"assets/sfx/plain", "raw"},
               {"assets/sfx/empty.ogg", ""}});
        ScanFolder("assets", "");
        m_assets = std::make_unique<TAssetManager>();
        RegisterSoundAssets();
    }
    void TearDown() override {
        m_assets.reset();
        TempTree::TearDown();
    }
    std::unique_ptr<TAssetManager> m_assets;
};

TEST_F(Sounds, NamesFindTheirFilesAndKeepOneAssetEach) {
    const std::pair<const char*, const char*> cases[] = {
        {"sfx/click?inmemory", "sfx/click.ogg"},
        {"sfx/click.ogg", "sfx/click.ogg"},
        {"sfx/voice", "sfx/voice.spx"},
        {"sfx/plain?group=2", "sfx/plain"},
    };
    for (const auto& [name, file] : cases) {
        TSoundPtr sound = TSound::Get(name);
        ASSERT_TRUE(sound) << name;
        EXPECT_EQ(sound->GetFileName(), TString(file)) << name;
        EXPECT_EQ(TSound::Get(name), sound) << name;
    }
    EXPECT_FALSE(TSound::Get("sfx/missing?inmemory"));
    EXPECT_NE(TSound::Get("sfx/click"), TSound::Get("sfx/click?inmemory"));
}

TEST_F(Sounds, PlayLoadsFirstAndFailsOnAnEmptyFile) {
    TSoundPtr click = TSound::Get("sfx/click");
    EXPECT_EQ(click->GetState(), TAsset::kNotLoaded);
    EXPECT_TRUE(click->Play(false, 0.0f));
    EXPECT_EQ(click->GetState(), TAsset::kLoaded);
    TSoundPtr empty = TSound::Get("sfx/empty");
    EXPECT_FALSE(empty->Play(false, 0.0f));
    EXPECT_EQ(empty->GetState(), TAsset::kFailed);
    // The asset manager makes sounds of ".ogg" and ".spx" files.
    TAssetPtr loaded = m_assets->LoadAsset("sfx/voice");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsKindOf(TSound::GetClassId()));
}

}  // namespace

// SPDX-License-Identifier: MIT
// The sound asset: names found with their probe extensions, options read, one asset per name with its
// options, loading before playing, files that do not decode, and sounds through the asset manager.
#include "engine/sound/sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound_instance.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

// Each test starts from a fresh temporary tree with five files under assets, scanned before the
// asset manager is created; TearDown drops the manager first, then lets the base fixture clean up.
class Sounds : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        std::ifstream tone(qntest::BuildPath(QN_SOUND_FIXTURES) + "/t05.ogg", std::ios::binary);
        std::stringstream bytes;
        bytes << tone.rdbuf();
        // Only click.ogg holds real audio, copied from the fixture. noise.ogg opens like an Ogg
        // stream and then breaks off, voice.spx and plain are bare text, and empty.ogg has no
        // bytes, so finding a file and decoding it can be tested apart.
        Write({{"assets/sfx/click.ogg", bytes.str()},
               {"assets/sfx/noise.ogg", "OggS not really"},
               {"assets/sfx/voice.spx", "Speex"},
               {"assets/sfx/plain", "raw"},
               {"assets/sfx/empty.ogg", ""}});
        ScanFolder("assets", "");
        m_assets = std::make_unique<TAssetManager>();
        RegisterOggDataSourceBuilder();
        RegisterSoundAssets();
    }
    void TearDown() override {
        m_assets.reset();
        TempTree::TearDown();
    }
    std::unique_ptr<TAssetManager> m_assets;
};

TEST_F(Sounds, NamesFindTheirFilesAndKeepOneAssetEach) {
    struct TCase {
        const char* name;
        const char* file;
        int group;
        bool inMemory;
    };
    // An option left out reads as group 0 and not in memory. The name without its options is tried
    // with the probe extensions, or matches a file that has none, as sfx/plain does.
    const TCase cases[] = {
        {"sfx/click?inmemory", "sfx/click.ogg", 0, true},
        {"sfx/click.ogg", "sfx/click.ogg", 0, false},
        {"sfx/click?group=1,inmemory", "sfx/click.ogg", 1, true},
        {"sfx/voice", "sfx/voice.spx", 0, false},
        {"sfx/plain?group=2", "sfx/plain", 2, false},
    };
    for (const TCase& c : cases) {
        TSoundPtr sound = TSound::Get(c.name);
        ASSERT_TRUE(sound) << c.name;
        EXPECT_EQ(sound->GetName(), TString(c.file)) << c.name;
        EXPECT_EQ(sound->GetGroup(), c.group) << c.name;
        EXPECT_EQ(sound->IsInMemory(), c.inMemory) << c.name;
        EXPECT_EQ(TSound::Get(c.name), sound) << c.name;
    }
    // A name without a file gives a null pointer, and the failed lookup leaves nothing behind for
    // FindAsset to return.
    EXPECT_FALSE(TSound::Get("sfx/missing?inmemory"));
    EXPECT_FALSE(TSound::Get(""));
    EXPECT_FALSE(m_assets->FindAsset("sfx/missing?inmemory"));
    // Options are part of the asset's identity as written: even group=0, which equals the default,
    // makes a second asset for the same file.
    EXPECT_NE(TSound::Get("sfx/click"), TSound::Get("sfx/click?inmemory"));
    EXPECT_NE(TSound::Get("sfx/click.ogg?group=0"), TSound::Get("sfx/click.ogg"));
}

TEST_F(Sounds, PlayLoadsFirstAndFailsOnFilesThatDoNotDecode) {
    TSoundPtr click = TSound::Get("sfx/click");
    TSoundInstancePtr instance = click->Play(false, 0.0f);
    EXPECT_EQ(click->GetState(), TAsset::kLoaded);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetSound(), click);
    EXPECT_FLOAT_EQ(click->GetLength(), 0.5f);
    // Get succeeds for these because the files exist; the failure shows only when Play tries to
    // load them.
    for (const char* name : {"sfx/empty", "sfx/noise", "sfx/voice"}) {
        TSoundPtr bad = TSound::Get(name);
        ASSERT_TRUE(bad) << name;
        EXPECT_FALSE(bad->Play(false, 0.0f)) << name;
        EXPECT_EQ(bad->GetState(), TAsset::kFailed) << name;
        EXPECT_EQ(bad->GetLength(), 0.0f) << name;
        const std::string line = "TSound Loader: No valid sound file found: " + std::string(bad->GetName().CStr());
        const std::string log = LogText();
        EXPECT_NE(log.find(line), std::string::npos) << name;
        // First and last match being the same place means the error was logged once, although
        // GetLength was also asked after the failure.
        EXPECT_EQ(log.find(line), log.rfind(line)) << name;
    }
    // The asset manager makes sounds of ".ogg" and ".spx" files.
    TAssetPtr loaded = m_assets->LoadAsset("sfx/voice");
    // The asset comes back non-null although its content does not decode, so callers can't take a
    // pointer as proof of playable sound.
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsKindOf(TSound::GetClassId()));
}

}  // namespace

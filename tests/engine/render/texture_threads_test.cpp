// SPDX-License-Identifier: MIT
// Textures loaded on the loader thread while the main thread draws on them: the loader's uploads take the
// renderer lock, and what a load wrote is seen by the main thread once the texture reads as loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

TEST(TextureThreads, LoaderUploadsWhileTheMainThreadLocks) {
    test::TTextureAssetFolder assets;
    assets.Open();
    TRecordingPair pair = CreateRecordingDevice(64, 64);
    {
        TRendererImpl backEnd;
        backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
        ASSERT_TRUE(TDxTextureData::SelectFormats(*pair.system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        const int kCount = 12;
        for (int i = 0; i < kCount; ++i) {
            assets.WritePicture(std::string("t").append(std::to_string(i)) + ".png", 8, 8, test::Picture(8, 8, i));
        }
        std::vector<TTexturePtr> textures;
        for (int i = 0; i < kCount; ++i) textures.push_back(TTexture::Get((std::string("t").append(std::to_string(i))).c_str()));
        // The main thread works on textures of its own while the loader reads the files.
        TTexturePtr mine = TTexture::Create(8, 8, true, TTexture::kPlain);
        for (int round = 0; round < 20; ++round) {
            uint32_t* pixels = nullptr;
            int32_t pitch = 0;
            ASSERT_TRUE(mine->Lock(&pixels, &pitch, TTexture::kLockReadWrite));
            pixels[round] = 0xFF000000u | static_cast<uint32_t>(round);
            mine->Unlock();
        }
        for (int i = kCount - 1; i >= 0; --i) {
            uint32_t* pixels = nullptr;
            int32_t pitch = 0;
            ASSERT_TRUE(textures[i]->Lock(&pixels, &pitch, TTexture::kLockRead)) << i;
            EXPECT_EQ(pixels[9], test::Picture(8, 8, i)[9]);
            textures[i]->Unlock();
        }
        textures.clear();
        mine.reset();
        assets.Manager().PumpLoader();
    }
    assets.Close();
}

}  // namespace
}  // namespace QN50

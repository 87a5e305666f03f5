// SPDX-License-Identifier: MIT
// The renderer lock between the main thread and the loader thread: waiting for an asset inside a frame
// hands the lock to the loader's upload, and a renderer without a device stops such waits at once.
#include <gtest/gtest.h>

#include <future>

#include "engine/assets/asset_manager.h"
#include "engine/base/mutex.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"

namespace QN50 {
namespace {

// An asset whose load takes the renderer lock, as texture uploads do, after an optional hold.
class TUploadingAsset : public TAsset {
public:
    explicit TUploadingAsset(std::shared_future<void> hold = {}) : m_hold(std::move(hold)) {}
    bool Load() override {
        if (m_hold.valid()) m_hold.wait();
        TMutexLock lock(TRenderer::GetRenderLock(), 10000);
        uploaded = lock.IsLocked();
        return true;
    }
    std::atomic<bool> uploaded{false};

private:
    std::shared_future<void> m_hold;
};

TEST(RendererThreadsTest, WaitsForAssetsGiveUpTheRendererLockAndEndWithoutADevice) {
    shim::gfx::TRecordingPair pair = shim::gfx::CreateRecordingDevice(64, 64);
    TRenderer& renderer = *TRenderer::Get();
    TRendererImpl& backEnd = *renderer.GetBackEnd();
    backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
    auto manager = std::make_unique<TAssetManager>();
    // Inside a frame the loader still gets the lock for its upload, and the frame gets it back.
    auto asset = std::make_shared<TUploadingAsset>();
    ASSERT_TRUE(renderer.BeginDraw());
    asset->EnsureLoaded();
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_TRUE(asset->uploaded.load());
    EXPECT_EQ(TRenderer::GetRenderLock()->GetLockCount(), 1);
    renderer.EndDraw();

    // Without an adapter the renderer answers "gfxnull" and nobody waits for a load that cannot upload.
    backEnd.SetDeviceSource(TDeviceSource());
    std::promise<void> release;
    auto held = std::make_shared<TUploadingAsset>(release.get_future().share());
    held->EnsureLoaded();
    EXPECT_EQ(held->GetState(), TAsset::kNotLoaded);
    release.set_value();
    manager.reset();  // the loader's last upload is done before the renderer goes
    TRenderer::Destroy();
}

}  // namespace
}  // namespace QN50

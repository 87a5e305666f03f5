// SPDX-License-Identifier: MIT
#include "tools/model_scene.h"

#include <memory>

#include "engine/assets/asset_manager.h"
#include "engine/base/clock.h"
#include "engine/render/renderer.h"

namespace QN50::tools {

bool FindModelAssets(const TString& modelName, const TString& animationName, TModelPtr& model,
                     TAnimationPtr& animation) {
    TAssetManager* manager = GetAssetManager();
    if (!manager) return false;
    TAssetPtr asset = manager->LoadAsset(modelName, true);
    if (!asset || !asset->IsKindOf(TModel::GetClassId())) return false;
    model = std::static_pointer_cast<TModel>(asset);
    animation = nullptr;
    if (animationName.NotEmpty()) {
        TAssetPtr found = manager->LoadAsset(animationName, true);
        if (found && found->IsKindOf(TAnimation::GetClassId())) animation = std::static_pointer_cast<TAnimation>(found);
    }
    return true;
}

void DrawModelStill(TModel& model, const TAnimationPtr& animation, float seconds) {
    TRenderer* renderer = TRenderer::Get();
    if (!renderer || !renderer->Begin3d()) return;
    const TMat4 view = renderer->GetViewMatrix();
    const TMat4 projection = renderer->GetProjectionMatrix();
    renderer->SetViewMatrix(TMat4());
    renderer->SetProjectionMatrix(TMat4::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f));

    TKvLinkList<std::shared_ptr<TAnimationInstance>> instances;
    if (animation) {
        // A clock that stands still: the instance starts at its reading 0 and stands at `seconds`.
        TClockPtr clock = TClock::Create();
        auto instance = std::make_shared<TAnimationInstance>(animation, clock);
        clock->SetMs(static_cast<int32_t>(seconds * 1000.0f + 0.5f));
        instances.PushBack(instance);
    }
    model.Draw(model.GetParts(), instances, TMat4());
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
    renderer->End3d();
}

}  // namespace QN50::tools

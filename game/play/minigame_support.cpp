// SPDX-License-Identifier: MIT
#include "game/play/minigame_support.h"

#include <algorithm>

#include "game/play/scene_game.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Searches and reorders a minigame's object list and retries its scene rebuild. The list owns its
// objects through unique_ptr while callers pass raw pointers, so the two moves first look up the
// owning slot by address and then shift that slot. List order is stacking order, bottom first, so
// a move also changes what covers what.
CPickableObjectList::iterator Owner(CPickableObjectList& objects, CPickableObject* object) {
    return std::find_if(
        objects.begin(), objects.end(),
        [object](const std::unique_ptr<CPickableObject>& owned) { return owned.get() == object; });
}

}  // namespace

CPickableObject* FindObjectNamed(CPickableObjectList& objects, const TString& name) {
    for (const std::unique_ptr<CPickableObject>& object : objects) {
        if (object->Name() == name) return object.get();
    }
    return nullptr;
}

CPickableObject* TopObjectAt(CPickableObjectList& objects, const vpPoint& point) {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if ((*it)->HitTest(point, -1)) return it->get();
    }
    return nullptr;
}

void MoveObjectToFront(CPickableObjectList& objects, CPickableObject* object) {
    auto owner = Owner(objects, object);
    // Rotating keeps the other objects in order: [A B C D] with C becomes [C A B D].
    std::rotate(objects.begin(), owner, owner + 1);
}

void MoveObjectToBack(CPickableObjectList& objects, CPickableObject* object) {
    auto owner = Owner(objects, object);
    std::rotate(owner, owner + 1, objects.end());
}

bool ReloadSceneWhenDrawable(CPickableObjectGame& game, bool keepTransforms, bool addFound) {
    // This draw pass is only a probe and is closed again before the reload starts.
    if (!vpGetRenderer()->BeginDraw()) return false;
    vpGetRenderer()->EndDraw();
    game.ReloadScene(keepTransforms, addFound);
    game.ClearRebuildRequest();
    return true;
}

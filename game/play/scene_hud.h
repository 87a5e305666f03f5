// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "game/vp/values.h"

class CPickableObject;

// What the scene objects and the scene game ask of the hidden-object HUD ("HiddenGUI"): its inventory
// strip and its speech bubble. The HUD window implements it; the scene side finds it by name at every use
// (FindSceneHud) and does without it when there is none.
class CSceneHud {
public:
    // Whether the player holds an inventory item.
    virtual bool HasHeldItem() = 0;
    // Drops the held item back into its slot; unless quiet, a drop away from its slot says why the item
    // could not be used there.
    virtual void ReleaseHeldItem(const vpPoint& point, bool quiet) = 0;
    // The object (not owned) becomes an item of the strip.
    virtual void AddItem(CPickableObject* object) = 0;
    // Consumes the held or stored item of that name; false when there is none.
    virtual bool UseItem(const QN50::TString& name) = 0;
    virtual void ShowHintBubble(const QN50::TString& text, const vpPoint& point) = 0;
    // After a scene reload: the item that stood for the object `before` (a copy of it, made before the
    // reload) stands for `after` from now on; false when no item stood for it.
    virtual bool RebindItems(const CPickableObject& before, CPickableObject* after) = 0;

protected:
    ~CSceneHud() = default;
};

// The window named "HiddenGUI" anywhere under the root screen, when it offers the HUD; else null.
CSceneHud* FindSceneHud();

// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"
#include "game/play/pickable_object.h"

class CPickableObjectGame;

// What the scene minigames share in handling their object lists.

// The first object of the list (front to back) with the given display name, or null.
CPickableObject* FindObjectNamed(CPickableObjectList& objects, const QN50::TString& name);

// The topmost object (from the back of the list) whose rectangle holds the point and that can be clicked
// (not found, in scene), or null.
CPickableObject* TopObjectAt(CPickableObjectList& objects, const vpPoint& point);

// Moves the object (which must be in the list) to the front or the back of the list.
void MoveObjectToFront(CPickableObjectList& objects, CPickableObject* object);
void MoveObjectToBack(CPickableObjectList& objects, CPickableObject* object);

// The device-reset rebuild of a minigame: once drawing can begin, the scene is reloaded with the flags and
// the request cleared; true when it was. Otherwise the request stays for the next draw.
bool ReloadSceneWhenDrawable(CPickableObjectGame& game, bool keepTransforms, bool addFound);

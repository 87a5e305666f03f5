// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/base/string.h"
#include "game/play/pickable_object.h"
#include "game/play/split_cache.h"

class CPickableObjectGame;
class CPsdLayers;
class vpIFile;
class vpITexture;

// Where a scene's layered file is: the description's "PSDFile", else, for level name L, "find/L/L.psd" or,
// when L holds a "/", "find/" + L + (L from its first "/") + ".psd"; empty when both are empty.
QN50::TString ScenePsdPath(const QN50::TString& psdFile, const QN50::TString& levelName);
// The split cache's folder: the path up to its last "/" and "split/".
QN50::TString SceneSplitDirectory(const QN50::TString& psdPath);

// Fills a scene game's object list from a layered file or its split cache.
//
// Layer names decide what a layer becomes: a name holding "scn" belongs to the scene named by its text
// before the first "-" and is dropped in every other scene, and is then judged by its text after that
// "-"; the rest is tested for "pick-", "key-", "inv-", "pre-", "sub" and "req-" in that order (plain,
// key, inventory, prerequisite, action and required objects). Layers that match none, and those holding
// "Background", become scene dressing when they belong to the scene; all tests are case-sensitive.
struct SceneLoadContext {
    CPickableObjectList& objects;
    // The level's "scene" value.
    QN50::TString scene;
    // Handed to every object made (may be null).
    CPickableObjectGame* owner;

    // Appends the scene's objects: from the split cache when its "coords.txt" opens, else from the layered
    // file (a failure is logged and adds nothing). Nothing for an empty path. Earlier objects stay.
    void LoadScene(const QN50::TString& psdPath);

    // The records of an open "coords.txt", read whole; a file over a megabyte is logged and not read.
    void ParseCoords(vpIFile& file, std::vector<SplitRecord>& records, const QN50::TString& source);
    // One split image: an object, or dressing, centred on the record's point; or nothing.
    void PlaceSplitImage(const SplitRecord& record, const QN50::TString& splitDirectory);
    // One image of the layered file (the unlabelled composite is skipped).
    void LoadPsdScene(const CPsdLayers& layers, size_t index);
    // An object for a layer name that belongs to the scene, appended; null for dressing or another scene.
    CPickableObject* AddLayerObject(const QN50::TString& name);
    // False only for a "scn" layer of another scene.
    bool IsLayerOfScene(const QN50::TString& name) const;
    // The object of the kind the label's prefix names, or null.
    std::unique_ptr<CPickableObject> CreateSceneObject(const QN50::TString& label);
    // Copies a layer's pixels into a texture of its size.
    static bool FillTextureFromLayer(vpITexture& texture, const CPsdLayers& layers, size_t index);
};

// SPDX-License-Identifier: MIT
#include "game/play/scene_loader.h"

#include <string>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_index.h"
#include "game/play/psd_layers.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Turns a scene's layers into objects appended to the caller's list. LoadScene picks one of two
// sources: the split cache, read by ParseCoords and placed record by record by PlaceSplitImage, or
// the layered file, taken layer by layer by LoadPsdScene. Both paths ask AddLayerObject first and
// consider dressing only when it returns null, so the naming rules sit in IsLayerOfScene and
// CreateSceneObject. The list owns what is made; the object pointers handed around here are
// borrowed from it.
bool Contains(const TString& text, const char* part) {
    return ToStd(text).find(part) != std::string::npos;
}

// Sprites of scene layers sit on layer 1 of the scene root, above its own texture.
constexpr int kObjectLayer = 1;
// A layer record takes some 30 bytes: a megabyte is tens of thousands of layers.
constexpr int kMaxCoordsBytes = 1 << 20;

}  // namespace

// With no file given, level "attic" gives "find/attic/attic.psd"; level "house/attic" has the tail
// "/attic" and gives "find/house/attic/attic.psd".
TString ScenePsdPath(const TString& psdFile, const TString& levelName) {
    if (psdFile.NotEmpty() || levelName.IsEmpty()) return psdFile;
    const std::string level = ToStd(levelName);
    const size_t slash = level.find('/');
    const std::string tail = slash == std::string::npos ? "/" + level : level.substr(slash);
    const std::string path = "find/" + level + tail + ".psd";
    return ToEngine(path);
}

// The last "/" is kept with the folder: "find/attic/attic.psd" gives "find/attic/split/", and a
// path without "/" gives just "split/".
TString SceneSplitDirectory(const TString& psdPath) {
    const std::string path = ToStd(psdPath);
    const size_t slash = path.rfind('/');
    const std::string folder =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "split/";
    return ToEngine(folder);
}

void SceneLoadContext::LoadScene(const TString& psdPath) {
    if (psdPath.IsEmpty()) return;
    const TString splitDirectory = SceneSplitDirectory(psdPath);
    const TString coordsPath = FormatString("%s%s", splitDirectory, "coords.txt");
    std::shared_ptr<vpIFile> coords = vpGetEngineFactory()->CreateFile();
    // Opening the file settles the choice: the layered file is not tried afterwards, even when the
    // cache yields no records.
    if (coords->Open(coordsPath, 0)) {
        std::vector<SplitRecord> records;
        ParseCoords(*coords, records, coordsPath);
        for (const SplitRecord& record : records) PlaceSplitImage(record, splitDirectory);
        return;
    }
    CPsdLayers layers;
    if (!layers.ReadFile(psdPath)) return;
    for (size_t i = 0; i < layers.GetCount(); ++i) LoadPsdScene(layers, i);
}

void SceneLoadContext::ParseCoords(vpIFile& file, std::vector<SplitRecord>& records, const TString& source) {
    const int length = file.GetLength();
    // Checked before the buffer is made, so the reported length cannot cause a huge allocation.
    // Exactly 1048576 bytes still pass.
    if (length > kMaxCoordsBytes) {
        Log(FormatString("'%s' is larger than %d bytes: the split cache is not read", source,
                         kMaxCoordsBytes));
        return;
    }
    // A zero or negative length leaves the buffer empty; the read is then skipped and the parser
    // gets a length of 0 and adds nothing.
    std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    if (!bytes.empty()) file.Read(bytes.data(), length);
    ParseSplitCoords(bytes.data(), bytes.size(), records, source);
}

void SceneLoadContext::PlaceSplitImage(const SplitRecord& record, const TString& splitDirectory) {
    // The object goes by the shortened name, while the image path below needs the full file name:
    // "rug-m2.png" is loaded for the layer "rug".
    const TString name = SplitLayerName(record.name);
    vpIEngineFactory* factory = vpGetEngineFactory();
    const TString imagePath = FormatString("%s%s", splitDirectory, record.name);
    if (CPickableObject* object = AddLayerObject(name)) {
        object->SetSprite(factory->CreateSpriteFromTexture(factory->LoadTexture(imagePath), kObjectLayer));
        object->SetPosition(vpV3d(static_cast<float>(record.x), static_cast<float>(record.y), 1.0f));
        object->SetHomePosition(vpV3d(static_cast<float>(record.x), static_cast<float>(record.y), 0.0f));
        return;
    }
    // AddLayerObject returns null both for a foreign scene and for a name of no known kind, so the
    // scene is asked again here. A name holding "Background" passes without that question.
    if (!Contains(record.name, "Background") && !IsLayerOfScene(record.name)) return;
    auto dressing = std::make_unique<CSceneObject>(name, owner);
    dressing->SetSprite(factory->CreateSpriteFromTexture(factory->LoadTexture(imagePath), kObjectLayer));
    dressing->SetPosition(vpV3d(static_cast<float>(record.x), static_cast<float>(record.y), 0.0f));
    objects.push_back(std::move(dressing));
}

void SceneLoadContext::LoadPsdScene(const CPsdLayers& layers, size_t index) {
    const CPsdLayers::SLayer& layer = layers.GetLayer(index);
    // The composite image that leads the file has no name.
    if (layer.label.IsEmpty()) return;
    const vpV3d centre(static_cast<float>(layer.left + layer.pageWidth / 2),
                       static_cast<float>(layer.top + layer.pageHeight / 2), 1.0f);
    vpIEngineFactory* factory = vpGetEngineFactory();
    // Shared by playable objects and dressing, so both get a texture of the layer's own size and
    // stand at the same centre. Only playable objects get a home position as well.
    auto makeSprite = [&](CPickableObject& object) {
        vpTexturePtr texture = factory->CreateTexture(layer.columns, layer.rows);
        object.SetSprite(factory->CreateSpriteFromTexture(texture, kObjectLayer));
        FillTextureFromLayer(*texture, layers, index);
        object.SetPosition(centre);
    };
    if (CPickableObject* object = AddLayerObject(layer.label)) {
        makeSprite(*object);
        object->SetHomePosition(centre);
        return;
    }
    if (!Contains(layer.label, "Background") && !IsLayerOfScene(layer.label)) return;
    auto dressing = std::make_unique<CSceneObject>(layer.label, owner);
    makeSprite(*dressing);
    objects.push_back(std::move(dressing));
}

// The label without its scene part decides the kind, while the full name is kept as the layer
// name. In scene "scn1", "scn1-pick-rug" becomes a plain object labelled "pick-rug".
CPickableObject* SceneLoadContext::AddLayerObject(const TString& name) {
    if (!IsLayerOfScene(name)) return nullptr;
    TString label = name;
    if (Contains(name, "scn")) {
        const std::string text = ToStd(name);
        const size_t dash = text.find('-');
        // Without a "-" nothing is left to judge, so the empty label matches no kind and the
        // caller gets null.
        const std::string rest = dash == std::string::npos ? std::string() : text.substr(dash + 1);
        label = ToEngine(rest);
    }
    std::unique_ptr<CPickableObject> object = CreateSceneObject(label);
    if (!object) return nullptr;
    object->SetLayerName(name);
    objects.push_back(std::move(object));
    // The local pointer is empty after the move, so the address is taken from the list, which now
    // owns the object.
    return objects.back().get();
}

bool SceneLoadContext::IsLayerOfScene(const TString& name) const {
    if (!Contains(name, "scn")) return true;
    const std::string text = ToStd(name);
    // With no "-" in the name, find gives npos and the whole name is compared with the scene.
    const std::string prefix = text.substr(0, text.find('-'));
    return prefix == ToStd(scene);
}

// The marks are looked for anywhere in the label, not just at its start, so the order of the tests
// matters: "key-pick-lock" becomes a plain object because "pick-" is tested before "key-".
std::unique_ptr<CPickableObject> SceneLoadContext::CreateSceneObject(const TString& label) {
    if (Contains(label, "pick-")) return std::make_unique<CPickableObject>(label, owner);
    if (Contains(label, "key-")) return std::make_unique<CKeyObject>(label, owner);
    if (Contains(label, "inv-")) return std::make_unique<CInventoryObject>(label, owner);
    if (Contains(label, "pre-")) return std::make_unique<CPrerequisteObject>(label, owner);
    if (Contains(label, "sub")) return std::make_unique<CActionObject>(label, owner);
    if (Contains(label, "req-")) return std::make_unique<CRequiredObject>(label, owner);
    return nullptr;
}

bool SceneLoadContext::FillTextureFromLayer(vpITexture& texture, const CPsdLayers& layers, size_t index) {
    return layers.FillTexture(index, texture);
}

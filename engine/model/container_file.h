// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/list.h"
#include "engine/base/string.h"
#include "engine/model/camera.h"
#include "engine/model/mesh.h"
#include "engine/model/model.h"
#include "engine/render/animation.h"

namespace pugi {
class xml_node;
}

namespace QnProtoBuf {
class Mesh;
class Model;
class SkeletalAnimation;
class Skin;
}  // namespace QnProtoBuf

namespace QN50 {

// What a 3-D file holds, each list in file order: cameras, meshes (skinned meshes after the plain ones),
// models and skeletal animations. The lists own their objects through the shared pointers.
struct TContainerContents {
    TKvLinkList<TCameraPtr> cameras;
    TKvLinkList<TMeshPtr> meshes;
    TKvLinkList<TModelPtr> models;
    TKvLinkList<TAnimationPtr> animations;
};

// A 3-D asset file holding named objects: a ".p3d" file (one P3dFile message) or a ".dae" COLLADA
// document. The asset manager makes containers through Get and hands out their objects by the child name,
// the container's base name + "<" + the object's name + ">" ("models/tree<trunk>" for the object trunk of
// models/tree.p3d).
//
// Threads: the container loads on the loader thread, which alone writes the lists; every accessor and
// finder first waits for a container that is not loaded yet (TAsset::EnsureLoaded), so callers on any
// thread see the lists of a finished load, or what a failed load left. The builders that run inside Load
// must not call the accessors of the container that is loading.
class TContainerFile : public TAsset, public TAnimationSource {
public:
    QN_CLASS_IDENTITY(TContainerFile, TAsset);

    // The container registered under exactly that name, else a new one made by the name: ".p3d" anywhere
    // in it gives a P3D container, else ".dae" a COLLADA one (letter case counts); a new container is
    // registered under the name and queued for loading (loaded before the call returns with loadNow). A
    // name with neither goes to the asset manager, whose result counts only when it is a container. Null
    // when nothing fits.
    static std::shared_ptr<TContainerFile> Get(const TString& fileName, bool loadNow);

    // The name the container was made from (options after "?" included).
    virtual TString GetFileName() const = 0;

    virtual const TKvLinkList<TCameraPtr>& GetCameras() = 0;
    virtual const TKvLinkList<TMeshPtr>& GetMeshes() = 0;
    virtual const TKvLinkList<TModelPtr>& GetModels() = 0;
    virtual const TKvLinkList<TAnimationPtr>& GetAnimations() = 0;

    // The first object of that list whose own name equals the name byte for byte; null when none does.
    virtual TCameraPtr FindCamera(const TString& name);
    virtual TMeshPtr FindMesh(const TString& name);
    virtual TModelPtr FindModel(const TString& name);
    TAnimationPtr FindAnimation(const TString& name) override;
    // A camera, else a mesh, else a model, else an animation of that bare name (no brackets).
    virtual TAssetPtr FindAsset(const TString& name);
};

using TContainerFilePtr = std::shared_ptr<TContainerFile>;

// The container with its four lists and the name it was made from.
class TContainerFileImpl : public TContainerFile {
public:
    QN_CLASS_IDENTITY(TContainerFileImpl, TContainerFile);

    TString GetFileName() const override { return m_fileName; }

    const TKvLinkList<TCameraPtr>& GetCameras() override;
    const TKvLinkList<TMeshPtr>& GetMeshes() override;
    const TKvLinkList<TModelPtr>& GetModels() override;
    const TKvLinkList<TAnimationPtr>& GetAnimations() override;

    // The file name cut before its first "?", then before its first "<", then without a trailing ".dae",
    // then without a trailing ".p3d": models/tree.p3d gives models/tree.
    TString GetBaseName() const;
    // Registers every camera, mesh, model and animation with the asset manager under its child name.
    void RegisterChildren();

protected:
    explicit TContainerFileImpl(const TString& fileName) : m_fileName(fileName) {}

    // The lists once the container has loaded or failed, waiting for the load when it has not happened
    // yet; empty lists when the wait ends early.
    const TContainerContents& LoadedContents();
    // The file to open: the file name cut before its first "?".
    TString GetPath() const;

    TContainerContents m_contents;

private:
    TString m_fileName;
};

class TP3dFile : public TContainerFileImpl {
public:
    QN_CLASS_IDENTITY(TP3dFile, TContainerFileImpl);

    explicit TP3dFile(const TString& fileName);

    // Reads and parses the whole file, then builds its animations, cameras, meshes, skins and models in
    // that order through the registered builders; an object a builder refuses is skipped. A file that does
    // not open, reads short or does not parse fails without a message and builds nothing. A zero-byte
    // file loads empty.
    bool Load() override;
};

class TDaeFile : public TContainerFileImpl {
public:
    QN_CLASS_IDENTITY(TDaeFile, TContainerFileImpl);

    explicit TDaeFile(const TString& fileName);

    // Reads the document (UTF-8), checks its root element, runs the registered COLLADA reader and
    // registers what it built. Fails (logged) without a root element, with a root that is not "COLLADA",
    // on an XML error and without a reader; objects a failing reader built stay.
    bool Load() override;
};

// Builders of the objects of a ".p3d" file. Each receives the container's base name and the object's
// message, registers what it builds with the asset manager under its child name, and returns it (null
// when it refuses the message). They run on the loader thread.
using TP3dAnimationBuilder = TAnimationPtr (*)(const TString& baseName,
                                               const QnProtoBuf::SkeletalAnimation& message);
using TP3dMeshBuilder = TMeshPtr (*)(const TString& baseName, const QnProtoBuf::Mesh& message);
using TP3dSkinBuilder = TMeshPtr (*)(const TString& baseName, const QnProtoBuf::Skin& message);
using TP3dModelBuilder = TModelPtr (*)(const TString& baseName, const QnProtoBuf::Model& message);

struct TP3dBuilders {
    TP3dAnimationBuilder animation = nullptr;
    TP3dMeshBuilder mesh = nullptr;
    TP3dSkinBuilder skin = nullptr;
    TP3dModelBuilder skinnedModel = nullptr;  // models with a skeleton
    TP3dModelBuilder model = nullptr;         // models without one
};

// Replaces the builders (cameras are built by the container itself). A kind without a builder is skipped.
void SetP3dBuilders(const TP3dBuilders& builders);
TP3dBuilders GetP3dBuilders();

// The COLLADA reader: reads the document below its root element into the lists of out (registering its
// meshes under their own ids as it goes); true when the whole document was read. textureFolder empty:
// the reader takes the folder from the base name.
using TDaeReadFunction = bool (*)(const pugi::xml_node& root, const TString& baseName,
                                  const TString& textureFolder, TContainerContents& out);
void SetDaeReader(TDaeReadFunction reader);

// Registers the container factories for ".p3d" and ".dae" with the asset manager, with the part lookup
// that answers "file<name>" requests from the container's FindAsset, the builders of the objects of
// ".p3d" files (RegisterModelBuilders) and the COLLADA reader.
void RegisterModelAssets();
// Removes the container factories again. The message library's own defaults stay for the whole run (they
// are reachable, and a program may start its engine more than once).
void ShutdownModelAssets();

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/model/container_file.h"

#include <pugixml.hpp>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/files/xml_file.h"
#include "engine/files/zxml.h"
#include "engine/model/dae_reader.h"
#include "engine/model/model_effects.h"
#include "engine/model/p3d_parse.h"
#include "engine/render/proto/p3dfile.pb.h"
#include "engine/render/texture_atlas.h"

namespace QN50 {

namespace {

// Set when the model layer starts, read by every load.
std::mutex g_hooksLock;
// Guarded by g_hooksLock together with the reader below; both are copied out under the lock.
TP3dBuilders g_builders;
TDaeReadFunction g_daeReader = nullptr;

// The pointer is copied and the lock released on return, so the lock is not held while the reader
// works through a document.
TDaeReadFunction GetDaeReader() {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_daeReader;
}

// The first object of a list with exactly that name.
template <class T>
std::shared_ptr<T> FindByName(const TKvLinkList<std::shared_ptr<T>>& list, const TString& name) {
    // A linear walk in list order: of two objects with the same name the earlier one wins, and
    // null entries are passed over.
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<T>& object = *it->Get();
        if (object && object->GetName() == name) return object;
    }
    return nullptr;
}

// Registers every object of a list under base + "<" + name + ">".
template <class T>
void RegisterList(TAssetManager& manager, const TString& base, const TKvLinkList<std::shared_ptr<T>>& list) {
    auto it = list.GetIterator();
    auto end = list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<T>& object = *it->Get();
        if (object) manager.RegisterAsset(base + "<" + object->GetName() + ">", object);
    }
}

// A builder answers null for a message it refuses; dropping the null here keeps empty entries out
// of the lists.
template <class T>
void AppendBuilt(TKvLinkList<std::shared_ptr<T>>& list, std::shared_ptr<T> object) {
    if (object) list.PushBack(object);
}

// Cuts the text before the first occurrence of the character, when it has one.
TString CutAt(const TString& text, uint32_t character) {
    // A negative position means the character is absent and the text comes back whole. With '?',
    // "models/tree.p3d?lod=2" has it at 15, and the first 15 characters give "models/tree.p3d".
    const int32_t at = text.FindChar(character, 0);
    return at >= 0 ? text.Substr(0, at) : text;
}

// Removes a trailing suffix (exact, letter case significant).
TString StripSuffix(const TString& text, const char* suffix) {
    const TString tail(suffix);
    const int32_t length = text.Length();
    // The length test comes first so that the start passed to Substr cannot be negative. For
    // "models/tree.p3d" and ".p3d" the tail starts at 15 - 4 = 11, which leaves "models/tree".
    if (length >= tail.Length() && text.Substr(length - tail.Length()) == tail) {
        return text.Substr(0, length - tail.Length());
    }
    return text;
}

// Asks for a queued load, so the container may be returned before its lists are filled; its
// accessors do the waiting.
TAssetPtr ContainerFactory(const TString& nameWithOptions) {
    return TContainerFile::Get(nameWithOptions, false);
}

// The asset manager's selector runs from "<" to the end of the request ("<hull>?lod=2"); the container
// knows its objects by the bare name between the brackets.
TAssetPtr ContainerPart(const TAssetPtr& container, const TString& selector) {
    // The kind test must precede the static_cast below, which checks nothing itself.
    if (!container || !container->IsKindOf(TContainerFile::GetClassId())) return nullptr;
    return static_cast<TContainerFile*>(container.get())->FindAsset(GetAssetPartName(selector));
}

}  // namespace

// The whole set is replaced under one lock, so a load that takes its copy sees either the old
// builders or the new ones, not a mixture.
void SetP3dBuilders(const TP3dBuilders& builders) {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_builders = builders;
}

TP3dBuilders GetP3dBuilders() {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_builders;
}

void SetDaeReader(TDaeReadFunction reader) {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_daeReader = reader;
}

// Builders, effects and the reader are put in place before the factories, so that a load started
// through a factory already finds them.
void RegisterModelAssets() {
    RegisterModelBuilders();
    RegisterModelEffects();
    SetDaeReader(ReadColladaDocument);
    RegisterAssetFactory("p3d", ContainerFactory, ContainerPart);
    RegisterAssetFactory("dae", ContainerFactory, ContainerPart);
}

// Only the factories are taken out, by registering null in their place; the builders and the
// COLLADA reader stay set.
void ShutdownModelAssets() {
    RegisterAssetFactory("p3d", nullptr);
    RegisterAssetFactory("dae", nullptr);
}

// ---- TContainerFile ----

TContainerFilePtr TContainerFile::Get(const TString& fileName, bool loadNow) {
    TAssetManager* manager = GetAssetManager();
    if (manager) {
        // The lookup uses the full name with its options, so "tree.p3d" and "tree.p3d?lod=2" are
        // two separate containers.
        TAssetPtr cached = manager->FindAsset(fileName);
        if (cached && cached->IsKindOf(GetClassId())) {
            // A container that is still queued is waited for here when loadNow is set; one that
            // has failed is returned as it is, without another attempt.
            if (loadNow && cached->GetState() == kNotLoaded) cached->EnsureLoaded();
            return std::static_pointer_cast<TContainerFile>(cached);
        }
    }

    TContainerFilePtr container;
    // Any position counts, not just the end, so a name with options such as
    // "models/tree.p3d?lod=2" is recognized too. A name holding both extensions becomes a P3D
    // container because this test runs first.
    if (fileName.Find(".p3d", kSearchBackward) >= 0) {
        container = std::make_shared<TP3dFile>(fileName);
    } else if (fileName.Find(".dae", kSearchBackward) >= 0) {
        container = std::make_shared<TDaeFile>(fileName);
    } else {
        // The asset manager has registered and queued (or loaded) what it returns: queueing it again would
        // load it a second time into lists that already hold its objects.
        TAssetPtr found = manager ? manager->LoadAsset(fileName, loadNow, false) : nullptr;
        if (!found || !found->IsKindOf(GetClassId())) return nullptr;
        return std::static_pointer_cast<TContainerFile>(found);
    }

    // Registered before loading starts, so a later Get with this name finds this container even
    // while its load is pending.
    if (manager) manager->RegisterAsset(fileName, container);
    if (loadNow) {
        container->EnsureLoaded();
    } else {
        container->QueueLoad(false);
    }
    return container;
}

TCameraPtr TContainerFile::FindCamera(const TString& name) {
    return FindByName(GetCameras(), name);
}

TMeshPtr TContainerFile::FindMesh(const TString& name) {
    return FindByName(GetMeshes(), name);
}

TModelPtr TContainerFile::FindModel(const TString& name) {
    return FindByName(GetModels(), name);
}

TAnimationPtr TContainerFile::FindAnimation(const TString& name) {
    return FindByName(GetAnimations(), name);
}

TAssetPtr TContainerFile::FindAsset(const TString& name) {
    // Each finder goes through its list accessor, so the first call already waits for a pending
    // load. When a camera and a mesh are both named "hull", the camera hides the mesh; the mesh is
    // then reached through FindMesh.
    if (TAssetPtr camera = FindCamera(name)) return camera;
    if (TAssetPtr mesh = FindMesh(name)) return mesh;
    if (TAssetPtr model = FindModel(name)) return model;
    return FindAnimation(name);
}

// ---- TContainerFileImpl ----

const TContainerContents& TContainerFileImpl::LoadedContents() {
    if (GetState() == kNotLoaded) EnsureLoaded();
    // A wait cut short (no device, the program closing) must not read the lists the loader is writing.
    static const TContainerContents kNothing;
    // The state is read again because EnsureLoaded may return with the load still undone. The
    // empty set is static since callers receive a reference to one of its lists, which must
    // outlive this call.
    return GetState() == kNotLoaded ? kNothing : m_contents;
}

const TKvLinkList<TCameraPtr>& TContainerFileImpl::GetCameras() {
    return LoadedContents().cameras;
}

const TKvLinkList<TMeshPtr>& TContainerFileImpl::GetMeshes() {
    return LoadedContents().meshes;
}

const TKvLinkList<TModelPtr>& TContainerFileImpl::GetModels() {
    return LoadedContents().models;
}

const TKvLinkList<TAnimationPtr>& TContainerFileImpl::GetAnimations() {
    return LoadedContents().animations;
}

TString TContainerFileImpl::GetPath() const {
    return CutAt(GetFileName(), '?');
}

TString TContainerFileImpl::GetBaseName() const {
    // The order of the two cuts matters: "a.p3d.dae" loses both endings and gives "a", while
    // "a.dae.p3d" loses only the last one and gives "a.dae".
    return StripSuffix(StripSuffix(CutAt(GetPath(), '<'), ".dae"), ".p3d");
}

// Called from TDaeFile::Load while the container still counts as not loaded. It therefore reads
// m_contents directly: the accessors would wait for the very load that is running.
void TContainerFileImpl::RegisterChildren() {
    TAssetManager* manager = GetAssetManager();
    if (!manager) return;
    const TString base = GetBaseName();
    RegisterList(*manager, base, m_contents.cameras);
    RegisterList(*manager, base, m_contents.meshes);
    RegisterList(*manager, base, m_contents.models);
    RegisterList(*manager, base, m_contents.animations);
}

// ---- TP3dFile ----

TP3dFile::TP3dFile(const TString& fileName) : TContainerFileImpl(fileName) {}

bool TP3dFile::Load() {
    // A finished container, good or failed, is not read again; a second run would append the same
    // objects to the lists once more.
    if (GetState() == kLoaded) return true;
    if (GetState() == kFailed) return false;
    if (GetFileName().IsEmpty()) return false;

    std::vector<char> bytes;
    {
        // The file object lives only in this block, so it is gone before parsing and building
        // start.
        TFile file;
        if (!file.Open(GetPath(), kFileRead)) {
            SetState(kFailed);
            return false;
        }
        // A file above the format's limit is refused before anything is read.
        const int64_t length = file.Length();
        if (length < 0 || static_cast<uint64_t>(length) > kP3dMaxFileBytes) {
            SetState(kFailed);
            return false;
        }
        // The length is between 0 and kP3dMaxFileBytes here, which bounds this allocation.
        bytes.resize(static_cast<size_t>(length));
        // A short read counts as failure, so a truncated buffer does not reach the parser.
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
            SetState(kFailed);
            return false;
        }
    }

    QnProtoBuf::P3dFile message;
    if (!ParseP3dFile(bytes.data(), bytes.size(), message)) {
        SetState(kFailed);
        return false;
    }
    // Assigning an empty vector gives the buffer back before the builders allocate their objects;
    // clear() would keep its capacity.
    bytes = std::vector<char>();

    const TString base = GetBaseName();
    // One copy serves the whole load, so replacing the builders meanwhile does not affect the
    // objects of this file.
    const TP3dBuilders builders = GetP3dBuilders();
    if (builders.animation) {
        for (const auto& animation : message.animations()) {
            AppendBuilt(m_contents.animations, builders.animation(base, animation));
        }
    }
    for (const auto& camera : message.cameras())
        AppendBuilt(m_contents.cameras, CreateCameraFromP3d(base, camera));
    if (builders.mesh) {
        for (const auto& mesh : message.meshes()) AppendBuilt(m_contents.meshes, builders.mesh(base, mesh));
    }
    if (builders.skin) {
        // Skins share the mesh list and come after the plain meshes, so FindMesh prefers a plain
        // mesh to a skin of the same name.
        for (const auto& skin : message.skins()) AppendBuilt(m_contents.meshes, builders.skin(base, skin));
    }
    for (const auto& model : message.models()) {
        // The choice is made for each model. If only one of the two builders is set, models of the
        // other kind are left out and the load still succeeds.
        TP3dModelBuilder builder = model.has_skeleton() ? builders.skinnedModel : builders.model;
        if (builder) AppendBuilt(m_contents.models, builder(base, model));
    }
    // Set last: LoadedContents hands out the real lists as soon as the state is no longer
    // kNotLoaded, so they must be complete by then.
    SetState(kLoaded);
    return true;
}

// ---- TDaeFile ----

TDaeFile::TDaeFile(const TString& fileName) : TContainerFileImpl(fileName) {}

bool TDaeFile::Load() {
    // As for P3D files, a repeated run would append the document's objects a second time.
    if (GetState() == kLoaded) return true;
    if (GetState() == kFailed) return false;

    // The text stays while the document lives: the parse keeps its names and values in place.
    TXmlText text;
    {
        TFile file;
        if (!file.Open(GetPath(), kFileRead)) return false;
        // Size and nesting are checked before anything is built: the reader recurses through nested
        // elements. An empty or unreadable file has no root element.
        const EXmlText read = ReadXmlDocument(file, GetPath(), text);
        if (read == EXmlText::kTooLarge || read == EXmlText::kTooDeep) return false;
        // Any other read failure goes on with an empty text, which yields no root element and so
        // ends in the first message below.
        if (read != EXmlText::kOk) text = TXmlText();
    }
    pugi::xml_document document;
    std::string error;
    // The result is kept and tested after the root checks, so a broken text without a root, or
    // with a foreign one, is reported as that rather than as an XML error.
    const bool parsed = ParseDaeText(text.bytes.get(), text.length, document, error);
    const pugi::xml_node root = document.document_element();
    if (!root) {
        Log(FormatString("ERROR: Collada File %s has no root element.", GetFileName()));
        return false;
    }
    // The comparison is exact: "collada" or a prefixed "x:COLLADA" is refused.
    if (std::strcmp(root.name(), "COLLADA") != 0) {
        Log(FormatString("ERROR: Collada File %s missing 'COLLADA' element.", GetFileName()));
        return false;
    }
    // A document cut short or broken keeps the elements read before the error: read none of them.
    if (!parsed) {
        Log(FormatString("ERROR: Collada File %s is not well-formed XML: %s", GetFileName(), TString(error.c_str())));
        return false;
    }
    TDaeReadFunction reader = GetDaeReader();
    if (!reader) {
        Log(FormatString("ERROR: Collada File %s cannot be read: no COLLADA reader is built in.",
                         GetFileName()));
        return false;
    }

    // The reader fills a local set, and the container's own lists are touched only after it
    // returns.
    TContainerContents read;
    const bool success = reader(root, GetBaseName(), TString(), read);
    m_contents.cameras.Append(read.cameras);
    m_contents.models.Append(read.models);
    m_contents.meshes.Append(read.meshes);
    m_contents.animations.Append(read.animations);
    // Registration needs the lists filled by the appends above, and it comes before the state
    // changes, so whoever waits on the state finds the child names already registered.
    RegisterChildren();
    // A failed state still exposes the lists, since LoadedContents holds them back only while the
    // state is kNotLoaded.
    SetState(success ? kLoaded : kFailed);
    return success;
}

}  // namespace QN50

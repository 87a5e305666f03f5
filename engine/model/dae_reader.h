// SPDX-License-Identifier: MIT
#pragma once

// The COLLADA reader: turns a parsed COLLADA 1.4 document into static meshes, skinned meshes, models and
// skeletal animations. It reads a subset: asset/unit, geometries (triangles, trifans, tristrips, lines,
// linestrip), skin controllers, visual scenes with scene/instance_visual_scene, images, profile_COMMON
// effects, materials and matrix animation channels. Its outcome besides the objects is a status flag,
// cleared by anything it could not read (the objects read before stay). What it leaves out of the model
// on purpose (polygon lists, nested animations, channels of other targets, lights, ...) is logged once per
// document and kind with its count, and so is a texture it cannot find, with the folder it looked in. A
// primitive group of more distinct vertices than 16-bit indices reach is read as several meshes (logged).

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/model/container_file.h"
#include "engine/model/mesh.h"
#include "engine/model/skeletal_animation.h"
#include "engine/model/skeleton.h"
#include "engine/render/effect.h"
#include "engine/render/texture.h"

namespace QN50 {

class T3dEffect;

// A view of one array through a source's accessor: value k of element i is
// array[i x stride + positions[k] + offset]. Components the accessor does not name read as 0 (a name as
// the empty string); an element outside the accessor or the array is no value at all.
struct TDaeAccessor {
    const std::vector<float>* floats = nullptr;
    const std::vector<int32_t>* ints = nullptr;
    const std::vector<std::string>* names = nullptr;
    int32_t count = 0;
    int32_t offset = 0;
    int32_t stride = 1;
    std::vector<uint32_t> positions;

    bool HasArray() const { return floats || ints || names; }
    int32_t GetComponentCount() const { return static_cast<int32_t>(positions.size()); }
    // True when element i lies inside the accessor and every component it names inside the array.
    bool HasElement(int64_t i) const;
    // Value k of element i (which HasElement must have accepted); 0 for a component not named.
    float GetValue(int64_t i, int32_t k) const;
    std::string GetName(int64_t i, int32_t k) const;
};

// The arrays and accessors of every source read so far, by id.
class TDaeSourceTable {
public:
    // Reads a source element: its arrays (each id parsed once), then its accessor (each source id once).
    bool ReadSource(pugi::xml_node source);
    bool ReadFloatArray(pugi::xml_node array);
    bool ReadIntArray(pugi::xml_node array);
    bool ReadNameArray(pugi::xml_node array);
    bool ReadAccessor(pugi::xml_node source);

    const TDaeAccessor* FindFloatAccessor(const std::string& id) const;
    const TDaeAccessor* FindNameAccessor(const std::string& id) const;
    const TDaeAccessor* FindIntAccessor(const std::string& id) const;

    void Clear();

private:
    // The array most recently read, of one kind.
    struct TCurrent {
        std::string id;
        const std::vector<float>* floats = nullptr;
        const std::vector<int32_t>* ints = nullptr;
        const std::vector<std::string>* names = nullptr;
    };

    std::map<std::string, std::vector<float>> m_floatArrays;
    std::map<std::string, std::vector<int32_t>> m_intArrays;
    std::map<std::string, std::vector<std::string>> m_nameArrays;
    std::map<std::string, TDaeAccessor> m_floatAccessors;
    std::map<std::string, TDaeAccessor> m_intAccessors;
    std::map<std::string, TDaeAccessor> m_nameAccessors;
    TCurrent m_current;
};

// One mesh of a model before binding: the material (a primitive group's symbol, then the bound material
// id), the skeleton root node id (empty for static geometry) and the id of the node that instanced it.
struct TDaePart {
    TMeshPtr mesh;
    std::string material;
    std::string skeletonRoot;
    std::string nodeId;
};

class TDaeReader {
public:
    // Reads the whole document below its root; the four lists of `out` receive what was built. An empty
    // texture folder is the container's folder + "textures". True when everything was read.
    bool Read(const TString& containerName, pugi::xml_node root, const TString& textureFolder,
              TContainerContents& out);

    // Text rules shared by every library. Lists are separated by XML white space.
    // n decimal numbers times the scale; false (the numbers read so far kept) when the text has fewer.
    static bool ParseFloatList(const char* text, size_t n, float scale, std::vector<float>& out);
    // Every integer of the text (a token that is no number reads 0).
    static void ParseIntList(const char* text, std::vector<int32_t>& out);
    // n names; false when the text has fewer (the names read so far kept, the rest empty).
    static bool ParseNameList(const char* text, size_t n, std::vector<std::string>& out);
    // 16 numbers row by row, the translation (elements 3, 7, 11) times the scale; false when the text
    // has fewer (the matrix is then the identity).
    static bool ParseMatrix(const char* text, float scale, TMat4& out);
    // The text of the element's color child as "r g b a" (missing components 0); {0, 0, 0, 0} without.
    static TColor ParseColor(pugi::xml_node element);
    // Values per param of that type (lower-cased); 1 for a type not in the table.
    static int32_t GetTypeSize(const char* type);
    static int32_t GetFilterMode(const char* text);
    static int32_t GetWrapMode(const char* text);

private:
    struct TInput {
        const TDaeAccessor* accessor = nullptr;
        int32_t offset = 0;
        bool present = false;
    };
    struct TSampler {
        TTexturePtr texture;
        int32_t filter = -1;
        int32_t wrapS = -1;
        int32_t wrapT = -1;
    };

    // Geometry.
    bool ReadGeometries();
    bool ReadGeometry(pugi::xml_node geometry);
    bool ReadMesh(const std::string& geometryId, pugi::xml_node mesh);
    const TDaeAccessor* FindPositionAccessor(pugi::xml_node mesh) const;
    bool ReadPrimitives(const std::string& geometryId, const TDaeAccessor* positions, pugi::xml_node group,
                        int32_t primitiveType);
    bool BuildMesh(const std::string& geometryId, const std::string& material, const TInput& position,
                   const TInput& texture, const TInput& normal, const TInput& color, int32_t inputs,
                   const std::vector<int32_t>& indices, int32_t primitiveType);
    bool GetGeometryParts(std::vector<TDaePart>& parts, const std::string& geometryId) const;
    const TDaeAccessor* GetFloatAccessor(pugi::xml_node element) const;
    const TDaeAccessor* GetNameAccessor(pugi::xml_node element) const;
    // The name itself, else the name with "_" appended until the asset manager holds nothing by it.
    TString UniqueAssetName(const std::string& name);

    // Materials and effects.
    bool GetMaterialEffect(TEffectPtr& effect, const std::string& materialId);
    bool ReadImages();
    bool ReadImage(pugi::xml_node image);
    bool ReadEffects();
    bool ReadEffect(pugi::xml_node effect);
    bool ReadSurfaces(pugi::xml_node profile);
    bool ReadSamplers(pugi::xml_node profile);
    bool ReadShading(pugi::xml_node profile, const std::string& effectId);
    void ReadShadingColors(pugi::xml_node shading, T3dEffect& effect);
    bool ReadMaterials();

    // Controllers, skeletons and animations.
    bool GetControllerParts(std::vector<TDaePart>& parts, const std::string& controllerId,
                            const std::string& skeletonRoot);
    bool ReadController(pugi::xml_node controller);
    bool ReadSkin(const std::string& controllerId, pugi::xml_node skin, const TDaePart& part);
    bool FindSkeletonRoot(pugi::xml_node node, std::string& root, pugi::xml_node scene);
    std::string FindCommonAncestor(pugi::xml_node scene, const std::string& a, const std::string& b);
    bool GetSkeleton(TSkeletonPtr& skeleton, const std::string& rootId);
    bool AddBone(std::vector<TBone>& bones, pugi::xml_node node, int32_t parent);
    bool ReadAnimations();
    bool ReadAnimationLibrary(pugi::xml_node library);
    bool ReadAnimation(pugi::xml_node animation, std::vector<TAnimationChannel>& channels, float& length);
    // The matrices of an accessor of at least 16 components, translations times the scale; false (none)
    // for fewer components or an element outside the array.
    bool ReadMatrices(std::vector<TMat4>& matrices, const TDaeAccessor& accessor, float scale) const;

    // Visual scenes.
    bool ReadVisualScenes();
    bool ReadVisualScene(pugi::xml_node scene);
    bool ReadNode(pugi::xml_node node, const std::string& sceneId, const std::string& skeletonRoot);
    bool ReadInstance(const std::string& nodeId, pugi::xml_node instance, const std::string& skeletonRoot,
                      std::vector<TDaePart>& parts);
    bool BuildModel(const std::string& sceneId);

    // What the model lacks of the document; Read logs each kind once, with its count.
    enum class ELeftOut {
        kPolylist,
        kPolygons,
        kMorph,
        kInstanceNode,
        kBoneTransform,
        kNestedAnimation,
        kChannel,
        kCamera,
        kLight,
        kNoEffect,
        kKinds
    };
    void LeftOut(ELeftOut kind, size_t count = 1);
    void LogLeftOut() const;

    pugi::xml_node m_root;
    TContainerContents* m_out = nullptr;
    bool m_status = true;
    TString m_containerName;
    std::string m_textureFolder;
    float m_unit = 1.0f;
    TDaeSourceTable m_sources;
    // The position each vertex of a built mesh was made from.
    std::unordered_map<const TMesh*, std::vector<int32_t>> m_vertexPositions;
    std::map<std::string, std::vector<TDaePart>> m_geometryParts;
    std::map<std::string, TTexturePtr> m_images;
    std::map<std::string, TSampler> m_samplers;
    std::map<std::string, TEffectPtr> m_effects;
    bool m_librariesRead = false;
    std::map<std::string, std::vector<TDaePart>> m_controllerParts;
    std::set<std::string> m_controllersRead;
    std::map<std::string, TSkeletonPtr> m_skeletons;
    // Elements by id, indexed at the first lookup: controllers; skeleton roots (visual scenes and their
    // nodes); the nodes of each visual scene.
    std::unordered_map<std::string, pugi::xml_node> m_controllers;
    std::unordered_map<std::string, pugi::xml_node> m_skeletonNodes;
    std::unordered_map<const void*, std::unordered_map<std::string, pugi::xml_node>> m_sceneNodes;
    // The registration name each id last got.
    std::unordered_map<std::string, std::string> m_uniqueNames;
    std::map<std::string, std::vector<TDaePart>> m_sceneParts;
    size_t m_leftOut[static_cast<size_t>(ELeftOut::kKinds)] = {};
    std::set<std::string> m_texturesMissing;
};

// Parses COLLADA text in place, up to its first zero byte or `length` bytes: the document points into the
// text, which must outlive it. Comments and processing instructions stay in the tree, so an element's text
// is its first child only when that is text. False on an XML error, described in `error`; the elements
// read before the error stay in the document.
bool ParseDaeText(char* text, size_t length, pugi::xml_document& document, std::string& error);

// Runs one reader over a document: the container's COLLADA reading (SetDaeReader).
bool ReadColladaDocument(const pugi::xml_node& root, const TString& baseName, const TString& textureFolder,
                         TContainerContents& out);

}  // namespace QN50

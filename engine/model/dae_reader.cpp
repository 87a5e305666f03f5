// SPDX-License-Identifier: MIT
#include "engine/model/dae_reader.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/assets/asset_manager.h"
#include "engine/model/model.h"
#include "engine/model/model_effects.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_data.h"

namespace QN50 {

namespace {

// An index that a vertex's inputs do not supply.
constexpr int32_t kNoIndex = INT32_MIN;
// 16-bit indices address at most this many vertices per primitive group.
constexpr size_t kMaxGroupVertices = 65536;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the white-space separated tokens of an element's text. Numbers never depend on the locale.
class TTokens {
public:
    explicit TTokens(const char* text) : m_p(text ? text : ""), m_end(m_p + std::strlen(m_p)) {}

    // Moves to the next token; false at the end of the text.
    bool Next() {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
        return m_p < m_end;
    }
    // The number at the token (0 when it holds none), then past the token.
    template <class T>
    T Number() {
        const char* first = m_p;
        if (first < m_end && *first == '+') ++first;
        T value{};
        if (std::from_chars(first, m_end, value).ec != std::errc()) value = T{};
        Skip();
        return value;
    }
    std::string Word() {
        const char* first = m_p;
        Skip();
        return std::string(first, static_cast<size_t>(m_p - first));
    }
    size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }

private:
    void Skip() {
        while (m_p < m_end && !IsSpace(*m_p)) ++m_p;
    }

    const char* m_p;
    const char* m_end;
};

template <class F>
void ForEachChild(const TiXmlElement& parent, const char* name, F&& visit) {
    for (const TiXmlElement* child = parent.FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        visit(*child);
    }
}

// Every `element` child of every `library` child of the root, in document order.
template <class F>
void ForEachInLibraries(const TiXmlElement& root, const char* library, const char* element, F&& visit) {
    ForEachChild(root, library, [&](const TiXmlElement& found) { ForEachChild(found, element, visit); });
}

std::string Attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? std::string(value) : std::string();
}

// A reference names another element by id after a "#" that is not checked.
std::string Reference(const char* text) {
    return text && *text ? std::string(text + 1) : std::string();
}

std::string ReferenceAttribute(const TiXmlElement& element, const char* name) {
    return Reference(element.Attribute(name));
}

const char* Text(const TiXmlElement* element) {
    return element ? element->GetText() : nullptr;
}

const char* ChildText(const TiXmlElement& element, const char* name) {
    return Text(element.FirstChildElement(name));
}

enum class EQuery { kSuccess, kAbsent, kWrongType };

// An attribute read as a number: absent, a number (leading white space allowed) or not one.
template <class T>
EQuery QueryNumber(const TiXmlElement& element, const char* name, T& out) {
    const char* text = element.Attribute(name);
    if (!text) return EQuery::kAbsent;
    TTokens tokens(text);
    if (!tokens.Next()) return EQuery::kWrongType;
    const char* first = text;
    while (IsSpace(*first)) ++first;
    if (*first == '+') ++first;
    T value{};
    if (std::from_chars(first, first + std::strlen(first), value).ec != std::errc()) return EQuery::kWrongType;
    out = value;
    return EQuery::kSuccess;
}

// An integer attribute; `fallback` when absent. False for a value that is no integer.
bool IntAttribute(const TiXmlElement& element, const char* name, int32_t fallback, int32_t& out) {
    out = fallback;
    return QueryNumber(element, name, out) != EQuery::kWrongType;
}

TMat4 TranslationScaled(TMat4 m, float scale) {
    m.At(0, 3) *= scale;
    m.At(1, 3) *= scale;
    m.At(2, 3) *= scale;
    return m;
}

struct TVertexKey {
    int32_t position, second, texture;
    bool operator==(const TVertexKey& o) const {
        return position == o.position && second == o.second && texture == o.texture;
    }
};

struct TVertexKeyHash {
    size_t operator()(const TVertexKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.position);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.second);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.texture);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct TInfluence {
    float weight;
    uint16_t joint;
};

}  // namespace

// ---- TDaeAccessor ----

bool TDaeAccessor::HasElement(int64_t i) const {
    if (i < 0 || i >= count || !HasArray()) return false;
    if (positions.empty()) return true;
    const size_t size = floats ? floats->size() : ints ? ints->size() : names->size();
    // Positions only grow along the params.
    const int64_t last = i * stride + positions.back() + offset;
    return last < static_cast<int64_t>(size);
}

float TDaeAccessor::GetValue(int64_t i, int32_t k) const {
    if (k < 0 || k >= GetComponentCount()) return 0.0f;
    const size_t at = static_cast<size_t>(i * stride + positions[static_cast<size_t>(k)] + offset);
    if (floats) return (*floats)[at];
    if (ints) return static_cast<float>((*ints)[at]);
    return 0.0f;
}

std::string TDaeAccessor::GetName(int64_t i, int32_t k) const {
    if (!names || k < 0 || k >= GetComponentCount()) return std::string();
    return (*names)[static_cast<size_t>(i * stride + positions[static_cast<size_t>(k)] + offset)];
}

// ---- TDaeSourceTable ----

void TDaeSourceTable::Clear() {
    *this = TDaeSourceTable();
}

bool TDaeSourceTable::ReadSource(const TiXmlElement& source) {
    bool ok = true;
    if (const TiXmlElement* array = source.FirstChildElement("float_array")) ok = ReadFloatArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("int_array")) ok = ReadIntArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("Name_array")) ok = ReadNameArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("IDREF_array")) ok = ReadNameArray(*array) && ok;
    return ReadAccessor(source) && ok;
}

namespace {

// The declared count of an array, when the text can hold that many values (each takes at least one
// character and a separator): a count out of proportion to the text is refused before allocating.
bool ArrayCount(const TiXmlElement& array, int32_t& count) {
    if (!IntAttribute(array, "count", 0, count) || count < 0) return false;
    const char* text = array.GetText();
    const size_t length = text ? std::strlen(text) : 0;
    return static_cast<size_t>(count) <= (length + 1) / 2;
}

}  // namespace

bool TDaeSourceTable::ReadFloatArray(const TiXmlElement& array) {
    const std::string id = Attribute(array, "id");
    auto found = m_floatArrays.find(id);
    if (found == m_floatArrays.end()) {
        int32_t count = 0;
        std::vector<float> values;
        if (!ArrayCount(array, count) ||
            !TDaeReader::ParseFloatList(array.GetText(), static_cast<size_t>(count), 1.0f, values)) {
            return false;
        }
        found = m_floatArrays.emplace(id, std::move(values)).first;
    }
    m_current = {id, &found->second, nullptr, nullptr};
    return true;
}

bool TDaeSourceTable::ReadIntArray(const TiXmlElement& array) {
    const std::string id = Attribute(array, "id");
    auto found = m_intArrays.find(id);
    if (found == m_intArrays.end()) {
        int32_t count = 0;
        std::vector<int32_t> values;
        if (!ArrayCount(array, count)) return false;
        TDaeReader::ParseIntList(array.GetText(), values);
        if (values.size() < static_cast<size_t>(count)) return false;
        values.resize(static_cast<size_t>(count));
        found = m_intArrays.emplace(id, std::move(values)).first;
    }
    m_current = {id, nullptr, &found->second, nullptr};
    return true;
}

bool TDaeSourceTable::ReadNameArray(const TiXmlElement& array) {
    const std::string id = Attribute(array, "id");
    auto found = m_nameArrays.find(id);
    bool ok = true;
    if (found == m_nameArrays.end()) {
        int32_t count = 0;
        std::vector<std::string> names;
        if (!ArrayCount(array, count)) return false;
        // A list that ends early keeps the names it has, and fails.
        ok = TDaeReader::ParseNameList(array.GetText(), static_cast<size_t>(count), names);
        found = m_nameArrays.emplace(id, std::move(names)).first;
    }
    m_current = {id, nullptr, nullptr, &found->second};
    return ok;
}

bool TDaeSourceTable::ReadAccessor(const TiXmlElement& source) {
    const std::string sourceId = Attribute(source, "id");
    if (m_floatAccessors.count(sourceId) || m_intAccessors.count(sourceId) || m_nameAccessors.count(sourceId)) {
        return true;
    }
    const TiXmlElement* common = source.FirstChildElement("technique_common");
    const TiXmlElement* element = common ? common->FirstChildElement("accessor") : nullptr;
    if (!element) return true;

    TDaeAccessor accessor;
    const std::string arrayId = ReferenceAttribute(*element, "source");
    if (auto f = m_floatArrays.find(arrayId); f != m_floatArrays.end()) {
        accessor.floats = &f->second;
    } else if (auto i = m_intArrays.find(arrayId); i != m_intArrays.end()) {
        accessor.ints = &i->second;
    } else if (auto n = m_nameArrays.find(arrayId); n != m_nameArrays.end()) {
        accessor.names = &n->second;
    } else {
        // An accessor may name its own source: it then reads the array just read, of whatever kind.
        if (arrayId != sourceId) return false;
        accessor.floats = m_current.floats;
        accessor.ints = m_current.ints;
        accessor.names = m_current.names;
        if (!accessor.HasArray()) return false;
    }
    std::map<std::string, TDaeAccessor>& table = accessor.floats ? m_floatAccessors
                                                 : accessor.ints  ? m_intAccessors
                                                                  : m_nameAccessors;

    if (!IntAttribute(*element, "count", 0, accessor.count) || !IntAttribute(*element, "stride", 1, accessor.stride) ||
        !IntAttribute(*element, "offset", 0, accessor.offset) || accessor.count < 0 || accessor.stride < 0 ||
        accessor.offset < 0) {
        return false;
    }
    if (accessor.stride == 0) accessor.stride = 1;
    if (accessor.count == 0) {
        accessor.floats = nullptr;
        accessor.ints = nullptr;
        accessor.names = nullptr;
        table[sourceId] = std::move(accessor);
        return true;
    }
    const bool empty = accessor.floats ? accessor.floats->empty()
                       : accessor.ints ? accessor.ints->empty()
                                       : accessor.names->empty();
    if (!empty) {
        uint32_t position = 0;
        ForEachChild(*element, "param", [&](const TiXmlElement& param) {
            const uint32_t size = static_cast<uint32_t>(TDaeReader::GetTypeSize(param.Attribute("type")));
            const char* name = param.Attribute("name");
            if (name && *name) {
                for (uint32_t k = 0; k < size; ++k) accessor.positions.push_back(position + k);
            }
            position += size;
        });
    }
    table[sourceId] = std::move(accessor);
    return true;
}

const TDaeAccessor* TDaeSourceTable::FindFloatAccessor(const std::string& id) const {
    auto it = m_floatAccessors.find(id);
    return it == m_floatAccessors.end() ? nullptr : &it->second;
}

const TDaeAccessor* TDaeSourceTable::FindIntAccessor(const std::string& id) const {
    auto it = m_intAccessors.find(id);
    return it == m_intAccessors.end() ? nullptr : &it->second;
}

const TDaeAccessor* TDaeSourceTable::FindNameAccessor(const std::string& id) const {
    auto it = m_nameAccessors.find(id);
    return it == m_nameAccessors.end() ? nullptr : &it->second;
}

// ---- text rules ----

bool TDaeReader::ParseFloatList(const char* text, size_t n, float scale, std::vector<float>& out) {
    out.clear();
    TTokens tokens(text);
    out.reserve(std::min(n, tokens.Remaining() / 2 + 1));
    for (size_t i = 0; i < n; ++i) {
        if (!tokens.Next()) return false;
        out.push_back(tokens.Number<float>() * scale);
    }
    return true;
}

void TDaeReader::ParseIntList(const char* text, std::vector<int32_t>& out) {
    out.clear();
    TTokens tokens(text);
    while (tokens.Next()) out.push_back(tokens.Number<int32_t>());
}

bool TDaeReader::ParseNameList(const char* text, size_t n, std::vector<std::string>& out) {
    out.assign(n, std::string());
    TTokens tokens(text);
    for (size_t i = 0; i < n; ++i) {
        if (!tokens.Next()) return false;
        out[i] = tokens.Word();
    }
    return true;
}

bool TDaeReader::ParseMatrix(const char* text, float scale, TMat4& out) {
    std::vector<float> values;
    out = TMat4();
    if (!ParseFloatList(text, 16, 1.0f, values)) return false;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.At(r, c) = values[static_cast<size_t>(4 * r + c)];
    }
    out = TranslationScaled(out, scale);
    return true;
}

TColor TDaeReader::ParseColor(const TiXmlElement* element) {
    TColor color;
    const char* text = element ? ChildText(*element, "color") : nullptr;
    if (!text) return color;
    TTokens tokens(text);
    float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    for (float* channel : channels) {
        if (!tokens.Next()) break;
        *channel = tokens.Number<float>();
    }
    return color;
}

int32_t TDaeReader::GetTypeSize(const char* type) {
    if (!type) return 1;
    std::string name(type);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static const std::map<std::string, int32_t> kSizes = {
        {"bool2", 2},     {"float2", 2},    {"int2", 2},      {"bool3", 3},     {"float3", 3},
        {"int3", 3},      {"bool4", 4},     {"float4", 4},    {"float2x2", 4},  {"int4", 4},
        {"int2x2", 4},    {"float2x3", 6},  {"float3x2", 6},  {"float7", 7},    {"float2x4", 8},
        {"float4x2", 8},  {"float3x3", 9},  {"int3x3", 9},    {"float3x4", 12}, {"float4x3", 12},
        {"float4x4", 16}, {"int4x4", 16}};
    auto it = kSizes.find(name);
    return it == kSizes.end() ? 1 : it->second;
}

int32_t TDaeReader::GetFilterMode(const char* text) {
    const std::string name = text ? text : "";
    return name == "NONE" || name == "NEAREST" || name == "NEAREST_MIPMAP_NEAREST" ? 0 : 1;
}

int32_t TDaeReader::GetWrapMode(const char* text) {
    const std::string name = text ? text : "";
    if (name == "MIRROR") return 2;
    if (name == "CLAMP" || name == "BORDER" || name == "NONE") return 0;
    return 1;
}

// ---- the document ----

bool TDaeReader::Read(const TString& containerName, const TiXmlElement& root, const TString& textureFolder,
                      TContainerContents& out) {
    *this = TDaeReader();
    m_root = &root;
    m_out = &out;
    m_containerName = containerName;

    if (textureFolder.IsEmpty()) {
        const std::string name = containerName.CStr();
        const size_t slash = name.rfind('/');
        m_textureFolder = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "textures";
    } else {
        m_textureFolder = textureFolder.CStr();
        if (!m_textureFolder.empty() && m_textureFolder.back() == '/') m_textureFolder.pop_back();
    }

    const TiXmlElement* asset = root.FirstChildElement("asset");
    const TiXmlElement* unit = asset ? asset->FirstChildElement("unit") : nullptr;
    double meter = 1.0;
    if (unit && QueryNumber(*unit, "meter", meter) == EQuery::kSuccess) m_unit = static_cast<float>(meter);

    m_status = ReadGeometries() && m_status;
    m_status = ReadVisualScenes() && m_status;
    m_status = ReadAnimations() && m_status;
    m_out = nullptr;
    m_root = nullptr;
    return m_status;
}

// ---- geometry ----

bool TDaeReader::ReadGeometries() {
    bool ok = true;
    ForEachInLibraries(*m_root, "library_geometries", "geometry",
                       [&](const TiXmlElement& geometry) { ok = ReadGeometry(geometry) && ok; });
    return ok;
}

bool TDaeReader::ReadGeometry(const TiXmlElement& geometry) {
    const std::string id = Attribute(geometry, "id");
    bool ok = true;
    ForEachChild(geometry, "mesh", [&](const TiXmlElement& mesh) { ok = ReadMesh(id, mesh) && ok; });
    return ok;
}

bool TDaeReader::ReadMesh(const std::string& geometryId, const TiXmlElement& mesh) {
    bool ok = true;
    ForEachChild(mesh, "source", [&](const TiXmlElement& source) { ok = m_sources.ReadSource(source) && ok; });
    const TDaeAccessor* positions = FindPositionAccessor(mesh);
    static const std::pair<const char*, int32_t> kGroups[] = {
        {"triangles", TRenderer::kTriangleList}, {"trifans", TRenderer::kTriangleFan},
        {"tristrips", TRenderer::kTriangleStrip}, {"lines", TRenderer::kLineList},
        {"linestrip", TRenderer::kLineStrip}};
    for (const auto& [name, type] : kGroups) {
        ForEachChild(mesh, name, [&, type = type](const TiXmlElement& group) {
            ok = ReadPrimitives(geometryId, positions, group, type) && ok;
        });
    }
    return ok;
}

const TDaeAccessor* TDaeReader::FindPositionAccessor(const TiXmlElement& mesh) const {
    const TDaeAccessor* found = nullptr;
    ForEachChild(mesh, "vertices", [&](const TiXmlElement& vertices) {
        ForEachChild(vertices, "input", [&](const TiXmlElement& input) {
            if (Attribute(input, "semantic") == "POSITION") found = GetFloatAccessor(input);
        });
    });
    return found;
}

const TDaeAccessor* TDaeReader::GetFloatAccessor(const TiXmlElement& element) const {
    return m_sources.FindFloatAccessor(ReferenceAttribute(element, "source"));
}

const TDaeAccessor* TDaeReader::GetNameAccessor(const TiXmlElement& element) const {
    return m_sources.FindNameAccessor(ReferenceAttribute(element, "source"));
}

bool TDaeReader::ReadPrimitives(const std::string& geometryId, const TDaeAccessor* positions,
                                const TiXmlElement& group, int32_t primitiveType) {
    const std::string material = Attribute(group, "material");
    TInput vertex, texture, normal, color;
    int32_t inputs = 0;
    bool wellFormed = true;
    ForEachChild(group, "input", [&](const TiXmlElement& input) {
        ++inputs;
        const std::string semantic = Attribute(input, "semantic");
        int32_t offset = 0, set = 0;
        if (!IntAttribute(input, "offset", 0, offset) || !IntAttribute(input, "set", 0, set) || offset < 0) {
            wellFormed = false;
            return;
        }
        if (semantic == "VERTEX") {
            vertex = {nullptr, offset, true};
        } else if (semantic == "TEXCOORD" || semantic == "NORMAL" || semantic == "COLOR") {
            if (set < 0) {
                wellFormed = false;
            } else if (set == 0) {
                TInput& slot = semantic == "TEXCOORD" ? texture : semantic == "NORMAL" ? normal : color;
                slot = {GetFloatAccessor(input), offset, true};
            }
        }
    });
    int32_t count = 0;
    if (!wellFormed || inputs == 0 || !vertex.present || !positions || !IntAttribute(group, "count", 0, count) ||
        count <= 0) {
        return false;
    }
    for (const TInput* input : {&vertex, &texture, &normal, &color}) {
        if (input->present && input->offset >= inputs) return false;
    }
    const char* list = ChildText(group, "p");
    if (!list) return false;

    std::vector<int32_t> indices;
    ParseIntList(list, indices);
    const size_t stride = static_cast<size_t>(inputs);
    size_t expected;
    if (primitiveType == TRenderer::kTriangleList) {
        expected = stride * static_cast<size_t>(count) * 3;
    } else if (primitiveType == TRenderer::kLineList) {
        expected = stride * static_cast<size_t>(count) * 2;
    } else {
        // Strips and fans: the count is the number of strips, not of vertices; the first list is read in
        // whole vertices.
        expected = indices.size() / stride * stride;
    }
    // A list shorter than the group declares would invent vertices.
    if (indices.size() < expected) return false;
    indices.resize(expected);
    if (indices.empty()) return false;
    return BuildMesh(geometryId, material, {positions, vertex.offset, true}, texture, normal, color, inputs, indices,
                     primitiveType);
}

bool TDaeReader::BuildMesh(const std::string& geometryId, const std::string& material, const TInput& position,
                           const TInput& texture, const TInput& normal, const TInput& color, int32_t inputs,
                           const std::vector<int32_t>& indices, int32_t primitiveType) {
    // Normals win over colours.
    const bool colored = color.present && !normal.present;
    const TInput& second = colored ? color : normal;
    const size_t stride = static_cast<size_t>(inputs);
    const size_t vertexCount = indices.size() / stride;

    std::unordered_map<TVertexKey, uint16_t, TVertexKeyHash> made;
    made.reserve(std::min(vertexCount, kMaxGroupVertices));
    std::vector<TNormalVertex> normalVertices;
    std::vector<TColorVertex> colorVertices;
    std::vector<int32_t> vertexPositions;
    std::vector<uint16_t> meshIndices;
    meshIndices.reserve(vertexCount);

    for (size_t j = 0; j < vertexCount; ++j) {
        const size_t base = j * stride;
        const TVertexKey key{indices[base + static_cast<size_t>(position.offset)],
                             second.present ? indices[base + static_cast<size_t>(second.offset)] : kNoIndex,
                             texture.present ? indices[base + static_cast<size_t>(texture.offset)] : kNoIndex};
        auto [it, isNew] = made.try_emplace(key, static_cast<uint16_t>(vertexPositions.size()));
        if (isNew) {
            if (vertexPositions.size() == kMaxGroupVertices) return false;
            const TDaeAccessor& positions = *position.accessor;
            if (!positions.HasElement(key.position)) return false;
            const TVec3 at(positions.GetValue(key.position, 0) * m_unit, positions.GetValue(key.position, 1) * m_unit,
                           positions.GetValue(key.position, 2) * m_unit);
            float u = 0.0f, v = 0.0f;
            if (texture.accessor) {
                if (!texture.accessor->HasElement(key.texture)) return false;
                u = texture.accessor->GetValue(key.texture, 0);
                if (texture.accessor->GetComponentCount() >= 2) v = 1.0f - texture.accessor->GetValue(key.texture, 1);
            }
            float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (second.accessor) {
                if (!second.accessor->HasElement(key.second)) return false;
                for (int32_t k = 0; k < 3; ++k) values[k] = second.accessor->GetValue(key.second, k);
                // Colours are opaque unless the source gives an alpha.
                if (colored && second.accessor->GetComponentCount() >= 4) values[3] = second.accessor->GetValue(key.second, 3);
            }
            if (colored) {
                colorVertices.push_back(
                    {at, TColor32(TColor(values[0], values[1], values[2], values[3])).value, u, v});
            } else {
                normalVertices.push_back({at, TVec3(values[0], values[1], values[2]), u, v});
            }
            vertexPositions.push_back(key.position);
        }
        meshIndices.push_back(it->second);
    }

    std::shared_ptr<TMeshImpl> mesh;
    const TString name(geometryId.c_str());
    if (colored) {
        mesh = std::make_shared<TMeshImpl>(name, std::move(colorVertices), std::move(meshIndices), primitiveType);
    } else {
        mesh = std::make_shared<TMeshImpl>(name, std::move(normalVertices), std::move(meshIndices), primitiveType);
    }
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(UniqueAssetName(geometryId), mesh);
    m_geometryParts[geometryId].push_back({mesh, material, std::string(), std::string()});
    m_vertexPositions[mesh.get()] = std::move(vertexPositions);
    m_out->meshes.PushBack(mesh);
    return true;
}

TString TDaeReader::UniqueAssetName(const std::string& name) {
    TString unique(name.c_str());
    TAssetManager* manager = GetAssetManager();
    while (manager && manager->FindAsset(unique)) unique += "_";
    return unique;
}

bool TDaeReader::GetGeometryParts(std::vector<TDaePart>& parts, const std::string& geometryId) const {
    auto it = m_geometryParts.find(geometryId);
    if (it == m_geometryParts.end() || it->second.empty()) return false;
    parts.insert(parts.end(), it->second.begin(), it->second.end());
    return true;
}

// ---- materials and effects ----

bool TDaeReader::GetMaterialEffect(TEffectPtr& effect, const std::string& materialId) {
    if (!m_librariesRead) {
        // Images first, so that effects find their textures; materials name effects defined anywhere.
        m_status = ReadImages() && m_status;
        m_status = ReadEffects() && m_status;
        m_status = ReadMaterials() && m_status;
        m_librariesRead = true;
    }
    auto it = m_effects.find(materialId);
    if (it != m_effects.end()) effect = it->second;
    return true;
}

bool TDaeReader::ReadImages() {
    ForEachInLibraries(*m_root, "library_images", "image", [&](const TiXmlElement& image) { ReadImage(image); });
    return true;
}

bool TDaeReader::ReadImage(const TiXmlElement& image) {
    const char* source = ChildText(image, "init_from");
    if (!source) return true;
    // Only the file name counts; the texture lives in the container's texture folder.
    std::string path(source);
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? "/" + path : path.substr(slash);
    const TString name((m_textureFolder + file).c_str());

    TTexturePtr texture = TTexture::Get(name);
    if (!texture) {
        // A stand-in of the image's name that loads should the file turn up.
        std::shared_ptr<TSurfaceTexture> empty = TSurfaceTexture::CreateEmpty(4, 4, false, TTexture::kPlain);
        if (empty) {
            empty->GetTextureData()->SetName(name);
            empty->QueueLoad(false);
        }
        texture = empty;
    }
    m_images[Attribute(image, "id")] = texture;
    return true;
}

bool TDaeReader::ReadEffects() {
    bool ok = true;
    ForEachInLibraries(*m_root, "library_effects", "effect",
                       [&](const TiXmlElement& effect) { ok = ReadEffect(effect) && ok; });
    return ok;
}

bool TDaeReader::ReadEffect(const TiXmlElement& effect) {
    ForEachChild(effect, "image", [&](const TiXmlElement& image) { ReadImage(image); });
    const TiXmlElement* profile = effect.FirstChildElement("profile_COMMON");
    if (!profile) return true;
    ForEachChild(*profile, "image", [&](const TiXmlElement& image) { ReadImage(image); });
    ReadSurfaces(*profile);
    ReadSamplers(*profile);
    return ReadShading(*profile, Attribute(effect, "id"));
}

bool TDaeReader::ReadSurfaces(const TiXmlElement& profile) {
    ForEachChild(profile, "newparam", [&](const TiXmlElement& param) {
        const TiXmlElement* surface = param.FirstChildElement("surface");
        if (!surface) return;
        // A surface without a source stands for no image.
        const char* image = ChildText(*surface, "init_from");
        TTexturePtr texture = image ? m_images[image] : nullptr;
        m_images[Attribute(param, "sid")] = texture;
    });
    return true;
}

bool TDaeReader::ReadSamplers(const TiXmlElement& profile) {
    ForEachChild(profile, "newparam", [&](const TiXmlElement& param) {
        const TiXmlElement* sampler = param.FirstChildElement("sampler2D");
        if (!sampler) return;
        TSampler& record = m_samplers[Attribute(param, "sid")];
        const char* source = ChildText(*sampler, "source");
        record.texture = source ? m_images[source] : nullptr;
        record.filter = GetFilterMode(ChildText(*sampler, "magfilter"));
        record.wrapS = GetWrapMode(ChildText(*sampler, "wrap_s"));
        record.wrapT = GetWrapMode(ChildText(*sampler, "wrap_t"));
    });
    return true;
}

bool TDaeReader::ReadShading(const TiXmlElement& profile, const std::string& effectId) {
    const TiXmlElement* technique = profile.FirstChildElement("technique");
    if (!technique) return true;
    const TiXmlElement* shading = nullptr;
    bool flat = false;
    for (const char* model : {"lambert", "constant", "phong", "blinn"}) {
        if ((shading = technique->FirstChildElement(model))) {
            flat = std::strcmp(model, "constant") == 0;
            break;
        }
    }
    if (!shading) return true;
    std::shared_ptr<T3dEffect> effect = T3dEffect::Create();
    effect->SetShadeMode(flat ? 1 : 2);
    ReadShadingColors(*shading, *effect);
    effect->SetCullMode(1);
    m_effects[effectId] = effect;
    return true;
}

void TDaeReader::ReadShadingColors(const TiXmlElement& shading, T3dEffect& effect) {
    TMaterial material;
    material.emissive = ParseColor(shading.FirstChildElement("emission"));
    material.ambient = ParseColor(shading.FirstChildElement("ambient"));
    material.specular = ParseColor(shading.FirstChildElement("specular"));
    if (const TiXmlElement* shininess = shading.FirstChildElement("shininess")) {
        TTokens tokens(ChildText(*shininess, "float"));
        if (tokens.Next()) material.power = tokens.Number<float>();
    }
    const TiXmlElement* diffuse = shading.FirstChildElement("diffuse");
    const TiXmlElement* texture = diffuse ? diffuse->FirstChildElement("texture") : nullptr;
    if (texture) {
        material.diffuse = TColor(1, 1, 1, 1);
        const TSampler& sampler = m_samplers[Attribute(*texture, "texture")];
        effect.SetTexture(sampler.texture);
        effect.SetFilter(sampler.filter);
        effect.SetAddressU(sampler.wrapS);
        effect.SetAddressV(sampler.wrapT);
    } else {
        material.diffuse = ParseColor(diffuse);
    }
    effect.SetMaterial(material);
}

bool TDaeReader::ReadMaterials() {
    ForEachInLibraries(*m_root, "library_materials", "material", [&](const TiXmlElement& material) {
        const TiXmlElement* instance = material.FirstChildElement("instance_effect");
        // A material that instances no effect has none.
        TEffectPtr effect = instance ? m_effects[ReferenceAttribute(*instance, "url")] : nullptr;
        m_effects[Attribute(material, "id")] = effect;
    });
    return true;
}

// ---- controllers ----

bool TDaeReader::GetControllerParts(std::vector<TDaePart>& parts, const std::string& controllerId,
                                    const std::string& skeletonRoot) {
    if (m_controllersRead.insert(controllerId).second) {
        const TiXmlElement* found = nullptr;
        for (const TiXmlElement* library = m_root->FirstChildElement("library_controllers"); library && !found;
             library = library->NextSiblingElement("library_controllers")) {
            for (const TiXmlElement* controller = library->FirstChildElement("controller"); controller;
                 controller = controller->NextSiblingElement("controller")) {
                if (Attribute(*controller, "id") == controllerId) {
                    found = controller;
                    break;
                }
            }
        }
        if (!found) return false;
        ReadController(*found);
    }
    auto it = m_controllerParts.find(controllerId);
    if (it == m_controllerParts.end()) return false;
    for (TDaePart part : it->second) {
        part.skeletonRoot = skeletonRoot;
        parts.push_back(std::move(part));
    }
    return true;
}

bool TDaeReader::ReadController(const TiXmlElement& controller) {
    const TiXmlElement* skin = controller.FirstChildElement("skin");
    if (!skin) return false;
    std::vector<TDaePart> geometry;
    if (!GetGeometryParts(geometry, ReferenceAttribute(*skin, "source"))) return false;
    bool ok = true;
    for (const TDaePart& part : geometry) ok = ReadSkin(Attribute(controller, "id"), *skin, part) && ok;
    return ok;
}

bool TDaeReader::ReadSkin(const std::string& controllerId, const TiXmlElement& skin, const TDaePart& part) {
    bool ok = true;
    ForEachChild(skin, "source", [&](const TiXmlElement& source) { ok = m_sources.ReadSource(source) && ok; });
    // A skin whose data contradicts itself builds nothing and fails the document.
    const auto malformed = [&] {
        m_status = false;
        return false;
    };

    TMat4 bindShape;
    if (const char* text = ChildText(skin, "bind_shape_matrix")) {
        if (!ParseMatrix(text, m_unit, bindShape)) return malformed();
    }

    const TiXmlElement* weights = skin.FirstChildElement("vertex_weights");
    if (!weights) return false;
    int32_t inputs = 0, jointInput = -1, weightInput = -1;
    const TDaeAccessor* weightValues = nullptr;
    ForEachChild(*weights, "input", [&](const TiXmlElement& input) {
        const std::string semantic = Attribute(input, "semantic");
        if (semantic == "JOINT") jointInput = inputs;
        if (semantic == "WEIGHT") {
            weightInput = inputs;
            weightValues = GetFloatAccessor(input);
        }
        ++inputs;
    });
    const TiXmlElement* vcountElement = weights->FirstChildElement("vcount");
    const TiXmlElement* vElement = weights->FirstChildElement("v");
    if (!vcountElement || !vElement) return false;
    std::vector<int32_t> v, vcount;
    ParseIntList(vElement->GetText(), v);
    ParseIntList(vcountElement->GetText(), vcount);
    int32_t positions = 0;
    if (!IntAttribute(*weights, "count", 0, positions) || positions < 0) return malformed();
    // Positions beyond the list have no influences, as a padding of zeros would say.
    if (vcount.size() > static_cast<size_t>(positions)) vcount.resize(static_cast<size_t>(positions));

    const TDaeAccessor* jointNames = nullptr;
    const TDaeAccessor* inverseBinds = nullptr;
    const TiXmlElement* joints = skin.FirstChildElement("joints");
    if (!joints) return malformed();
    ForEachChild(*joints, "input", [&](const TiXmlElement& input) {
        const std::string semantic = Attribute(input, "semantic");
        if (semantic == "JOINT") jointNames = GetNameAccessor(input);
        if (semantic == "INV_BIND_MATRIX") inverseBinds = GetFloatAccessor(input);
    });
    if (!jointNames) return malformed();
    if (!inverseBinds || !weightValues) return ok;
    if (jointInput < 0) return malformed();

    // Bind matrices: inverse binds whose joint positions follow the unit, after the bind shape.
    std::vector<TMat4> binds;
    if (!ReadMatrices(binds, *inverseBinds, 1.0f)) return malformed();
    for (TMat4& bind : binds) {
        if (m_unit != 1.0f) bind = TranslationScaled(bind.Inverse(), m_unit).Inverse();
        bind = bind * bindShape;
    }

    std::vector<TString> names;
    names.reserve(static_cast<size_t>(jointNames->count));
    for (int32_t j = 0; j < jointNames->count; ++j) {
        if (!jointNames->HasElement(j)) return malformed();
        names.emplace_back(jointNames->GetName(j, 0).c_str());
    }

    // Where each position's influences start in v.
    const size_t stride = static_cast<size_t>(inputs);
    std::vector<size_t> starts(vcount.size());
    size_t next = 0;
    for (size_t j = 0; j < vcount.size(); ++j) {
        if (vcount[j] < 0) return malformed();
        starts[j] = next;
        next += static_cast<size_t>(vcount[j]) * stride;
        if (next > v.size()) return malformed();
    }

    auto mesh = std::dynamic_pointer_cast<TMeshImpl>(part.mesh);
    auto made = mesh ? m_vertexPositions.find(mesh.get()) : m_vertexPositions.end();
    if (made == m_vertexPositions.end()) return malformed();
    const std::vector<int32_t>& vertexPositions = made->second;
    std::vector<TBoneRecord> records(vertexPositions.size());
    std::vector<TInfluence> influences;
    for (size_t q = 0; q < vertexPositions.size(); ++q) {
        const int32_t position = vertexPositions[q];
        if (position < 0 || static_cast<size_t>(position) >= vcount.size()) continue;
        const size_t n = static_cast<size_t>(vcount[static_cast<size_t>(position)]);
        influences.clear();
        for (size_t k = 0; k < n; ++k) {
            const size_t at = starts[static_cast<size_t>(position)] + k * stride;
            const int32_t joint = v[at + static_cast<size_t>(jointInput)];
            const int32_t weight = v[at + static_cast<size_t>(weightInput)];
            // -1 is the bind shape itself; any other index must name a joint.
            if (joint < -1 || joint >= jointNames->count || !weightValues->HasElement(weight)) return malformed();
            influences.push_back({weightValues->GetValue(weight, 0), static_cast<uint16_t>(joint)});
        }
        std::sort(influences.begin(), influences.end(), [](const TInfluence& a, const TInfluence& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.joint > b.joint;
        });
        const size_t kept = std::min<size_t>(n, 4);
        float sum = 0.0f;
        for (size_t k = 0; k < kept; ++k) sum += influences[k].weight;
        // Weights that add up to nothing leave the vertex where it is.
        if (sum == 0.0f || !std::isfinite(sum)) continue;
        TBoneRecord& record = records[q];
        for (size_t k = 0; k < kept; ++k) {
            record.bones[k] = influences[k].joint;
            record.weights[k] = influences[k].weight / sum;
        }
    }

    auto skinned = std::make_shared<TSkinMesh>(TString(controllerId.c_str()), mesh, std::move(records), binds,
                                               std::move(names));
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(UniqueAssetName(controllerId), skinned);
    m_controllerParts[controllerId].push_back({skinned, part.material, std::string(), std::string()});
    m_out->meshes.PushBack(skinned);
    return ok;
}

bool TDaeReader::ReadMatrices(std::vector<TMat4>& matrices, const TDaeAccessor& accessor, float scale) const {
    matrices.clear();
    if (accessor.GetComponentCount() < 16) return false;
    if (accessor.count > 0 && !accessor.HasElement(accessor.count - 1)) return false;
    matrices.resize(static_cast<size_t>(accessor.count));
    for (int32_t i = 0; i < accessor.count; ++i) {
        TMat4& m = matrices[static_cast<size_t>(i)];
        for (int32_t k = 0; k < 16; ++k) m.At(k / 4, k % 4) = accessor.GetValue(i, k);
        m = TranslationScaled(m, scale);
    }
    return true;
}

// ---- skeletons ----

bool TDaeReader::FindSkeletonRoot(const TiXmlElement& node, std::string& root, const TiXmlElement& scene) const {
    ForEachChild(node, "instance_controller", [&](const TiXmlElement& instance) {
        ForEachChild(instance, "skeleton", [&](const TiXmlElement& skeleton) {
            const std::string name = Reference(skeleton.GetText());
            if (root.empty()) {
                root = name;
            } else {
                std::string common = FindCommonAncestor(scene, name, root);
                if (!common.empty()) root = std::move(common);
            }
        });
    });
    ForEachChild(node, "node", [&](const TiXmlElement& child) { FindSkeletonRoot(child, root, scene); });
    return true;
}

std::string TDaeReader::FindCommonAncestor(const TiXmlElement& scene, const std::string& a, const std::string& b) {
    if (a == b) return a;
    std::string result;
    // Children finish first, so the deepest node holding both ids sets the result.
    struct TVisit {
        const std::string& a;
        const std::string& b;
        std::string& result;
        unsigned operator()(const TiXmlElement& node) const {
            const std::string id = Attribute(node, "id");
            unsigned seen = (id == a ? 1u : 0u) | (id == b ? 2u : 0u);
            for (const TiXmlElement* child = node.FirstChildElement("node"); child && seen != 3u;
                 child = child->NextSiblingElement("node")) {
                seen |= (*this)(*child);
            }
            if (seen == 3u && result.empty()) result = id;
            return seen;
        }
    };
    const TVisit visit{a, b, result};
    unsigned seen = 0;
    for (const TiXmlElement* node = scene.FirstChildElement("node"); node && seen != 3u;
         node = node->NextSiblingElement("node")) {
        seen |= visit(*node);
    }
    return result;
}

bool TDaeReader::GetSkeleton(TSkeletonPtr& skeleton, const std::string& rootId) {
    if (auto cached = m_skeletons.find(rootId); cached != m_skeletons.end()) {
        skeleton = cached->second;
        return true;
    }
    bool ok = true;
    // The first element of that id in document order, searched depth first through the nodes.
    std::function<bool(const TiXmlElement&)> find = [&](const TiXmlElement& element) {
        if (Attribute(element, "id") == rootId) {
            std::vector<TBone> bones;
            ok = AddBone(bones, element, -1);
            const TString name = bones.empty() ? TString() : bones.front().GetName();
            skeleton = std::make_shared<TSkeleton>(name, std::move(bones));
            m_skeletons[rootId] = skeleton;
            return true;
        }
        for (const TiXmlElement* node = element.FirstChildElement("node"); node;
             node = node->NextSiblingElement("node")) {
            if (find(*node)) return true;
        }
        return false;
    };
    for (const TiXmlElement* library = m_root->FirstChildElement("library_visual_scenes"); library;
         library = library->NextSiblingElement("library_visual_scenes")) {
        for (const TiXmlElement* scene = library->FirstChildElement("visual_scene"); scene;
             scene = scene->NextSiblingElement("visual_scene")) {
            if (find(*scene)) return ok;
        }
    }
    return true;
}

bool TDaeReader::AddBone(std::vector<TBone>& bones, const TiXmlElement& node, int32_t parent) const {
    bool ok = true;
    TMat4 local;
    if (const TiXmlElement* matrix = node.FirstChildElement("matrix")) ok = ParseMatrix(matrix->GetText(), m_unit, local);
    const std::string id = Attribute(node, "id");
    // A node without an id ends its branch of the skeleton.
    if (id.empty()) return ok;
    const std::string sid = Attribute(node, "sid");
    const int32_t index = static_cast<int32_t>(bones.size());
    bones.emplace_back(TString(sid.empty() ? "NOT_A_BONE" : sid.c_str()), TString(id.c_str()), parent, local);
    ForEachChild(node, "node", [&](const TiXmlElement& child) { ok = AddBone(bones, child, index) && ok; });
    return ok;
}

// ---- animations ----

bool TDaeReader::ReadAnimations() {
    bool ok = true;
    ForEachChild(*m_root, "library_animations",
                 [&](const TiXmlElement& library) { ok = ReadAnimationLibrary(library) && ok; });
    return ok;
}

bool TDaeReader::ReadAnimationLibrary(const TiXmlElement& library) {
    std::vector<TAnimationChannel> channels;
    float length = 0.0f;
    bool ok = true;
    ForEachChild(library, "animation",
                 [&](const TiXmlElement& animation) { ok = ReadAnimation(animation, channels, length) && ok; });
    if (!channels.empty()) {
        m_out->animations.PushBack(std::make_shared<TSkeletalAnimation>("animation", std::move(channels), length));
    }
    return ok;
}

bool TDaeReader::ReadAnimation(const TiXmlElement& animation, std::vector<TAnimationChannel>& channels,
                               float& length) {
    bool ok = true;
    ForEachChild(animation, "source", [&](const TiXmlElement& source) { ok = m_sources.ReadSource(source) && ok; });
    ForEachChild(animation, "channel", [&](const TiXmlElement& channel) {
        const std::string samplerId = ReferenceAttribute(channel, "source");
        const std::string target = Attribute(channel, "target");
        size_t at = target.find("/transform");
        if (at == std::string::npos) at = target.find("/matrix");
        // Only whole-matrix targets: an element of the matrix, "(0)(3)", is not read.
        if (at == std::string::npos || target.find('(', at) != std::string::npos) return;

        const TiXmlElement* sampler = animation.FirstChildElement("sampler");
        while (sampler && Attribute(*sampler, "id") != samplerId) sampler = sampler->NextSiblingElement("sampler");
        if (!sampler) return;
        const TDaeAccessor* times = nullptr;
        const TDaeAccessor* values = nullptr;
        ForEachChild(*sampler, "input", [&](const TiXmlElement& input) {
            const std::string semantic = Attribute(input, "semantic");
            if (semantic == "INPUT") times = GetFloatAccessor(input);
            if (semantic == "OUTPUT") values = GetFloatAccessor(input);
        });
        if (!times || !values || times->count <= 0) return;
        const int32_t keys = times->count;
        std::vector<TMat4> matrices;
        if (!times->HasElement(keys - 1) || !ReadMatrices(matrices, *values, m_unit) ||
            matrices.size() < static_cast<size_t>(keys)) {
            ok = false;
            return;
        }
        length = std::max(length, times->GetValue(keys - 1, 0));

        TAnimationChannel made;
        made.nodeId = TString(target.substr(0, at).c_str());
        made.rotations.reserve(static_cast<size_t>(keys));
        made.translations.reserve(static_cast<size_t>(keys));
        made.scales.reserve(static_cast<size_t>(keys));
        for (int32_t i = 0; i < keys; ++i) {
            TMat4 m = matrices[static_cast<size_t>(i)];
            made.translations.emplace_back(m.At(0, 3), m.At(1, 3), m.At(2, 3));
            m.At(0, 3) = m.At(1, 3) = m.At(2, 3) = 0.0f;
            TVec3 scale;
            for (int c = 0; c < 3; ++c) {
                scale[c] = TVec3(m.At(0, c), m.At(1, c), m.At(2, c)).Length();
                if (scale[c] == 0.0f) continue;
                for (int r = 0; r < 3; ++r) m.At(r, c) /= scale[c];
            }
            made.scales.push_back(scale);
            made.rotations.push_back(MatrixToQuat(m).Normalize());
        }
        channels.push_back(std::move(made));
    });
    return ok;
}

// ---- visual scenes ----

bool TDaeReader::ReadVisualScenes() {
    bool ok = true;
    ForEachInLibraries(*m_root, "library_visual_scenes", "visual_scene",
                       [&](const TiXmlElement& scene) { ok = ReadVisualScene(scene) && ok; });
    ForEachChild(*m_root, "scene", [&](const TiXmlElement& scene) {
        const TiXmlElement* instance = scene.FirstChildElement("instance_visual_scene");
        if (!instance) return;
        const std::string id = ReferenceAttribute(*instance, "url");
        auto parts = m_sceneParts.find(id);
        if (parts != m_sceneParts.end() && !parts->second.empty()) ok = BuildModel(id) && ok;
    });
    return ok;
}

bool TDaeReader::ReadVisualScene(const TiXmlElement& scene) {
    std::string root;
    ForEachChild(scene, "node", [&](const TiXmlElement& node) { FindSkeletonRoot(node, root, scene); });
    const std::string id = Attribute(scene, "id");
    bool ok = true;
    ForEachChild(scene, "node", [&](const TiXmlElement& node) { ok = ReadNode(node, id, root) && ok; });
    return ok;
}

bool TDaeReader::ReadNode(const TiXmlElement& node, const std::string& sceneId, const std::string& skeletonRoot) {
    std::vector<TDaePart>& parts = m_sceneParts[sceneId];
    const std::string nodeId = Attribute(node, "id");
    ForEachChild(node, "instance_controller", [&](const TiXmlElement& instance) {
        ReadInstance(nodeId, instance, skeletonRoot, parts);
    });
    ForEachChild(node, "instance_geometry",
                 [&](const TiXmlElement& instance) { ReadInstance(nodeId, instance, std::string(), parts); });
    bool ok = true;
    ForEachChild(node, "node", [&](const TiXmlElement& child) { ok = ReadNode(child, sceneId, skeletonRoot) && ok; });
    return ok;
}

bool TDaeReader::ReadInstance(const std::string& nodeId, const TiXmlElement& instance,
                              const std::string& skeletonRoot, std::vector<TDaePart>& parts) {
    const std::string url = ReferenceAttribute(instance, "url");
    const size_t first = parts.size();
    if (!skeletonRoot.empty()) {
        GetControllerParts(parts, url, skeletonRoot);
    } else {
        GetGeometryParts(parts, url);
    }
    const TiXmlElement* binding = instance.FirstChildElement("bind_material");
    const TiXmlElement* common = binding ? binding->FirstChildElement("technique_common") : nullptr;
    for (size_t i = first; i < parts.size(); ++i) {
        TDaePart& part = parts[i];
        part.nodeId = nodeId;
        if (!common) continue;
        for (const TiXmlElement* material = common->FirstChildElement("instance_material"); material;
             material = material->NextSiblingElement("instance_material")) {
            if (Attribute(*material, "symbol") == part.material) {
                part.material = ReferenceAttribute(*material, "target");
                break;
            }
        }
    }
    return true;
}

bool TDaeReader::BuildModel(const std::string& sceneId) {
    bool ok = true;
    TKvLinkList<TModel::TModelMeshData> meshes;
    std::string skeletonRoot;
    // A copy: reading the material libraries may not touch the scenes' parts, but a model owns its list.
    const std::vector<TDaePart> parts = m_sceneParts[sceneId];
    for (const TDaePart& part : parts) {
        if (!part.mesh) continue;
        // One skeleton per model: parts bound to another root are left out.
        if (!skeletonRoot.empty() && !part.skeletonRoot.empty() && part.skeletonRoot != skeletonRoot) continue;
        if (!part.skeletonRoot.empty()) skeletonRoot = part.skeletonRoot;
        TModel::TModelMeshData data;
        data.mesh = part.mesh;
        ok = GetMaterialEffect(data.effect, part.material) && ok;
        data.nodeId = TString(part.nodeId.c_str());
        data.partFlag = true;
        meshes.PushBack(data);
    }
    TSkeletonPtr skeleton;
    if (!skeletonRoot.empty()) ok = GetSkeleton(skeleton, skeletonRoot) && ok;
    m_out->models.PushBack(std::make_shared<TSkinnedModel>(TString(sceneId.c_str()), skeleton, meshes, TMat4()));
    return ok;
}

bool ReadColladaDocument(const TiXmlElement& root, const TString& baseName, const TString& textureFolder,
                         TContainerContents& out) {
    TDaeReader reader;
    return reader.Read(baseName, root, textureFolder, out);
}

}  // namespace QN50

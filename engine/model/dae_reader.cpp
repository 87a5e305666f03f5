// SPDX-License-Identifier: MIT
#include "engine/model/dae_reader.h"


#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/model/model.h"
#include "engine/model/model_effects.h"
#include "engine/model/skin_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_data.h"

namespace QN50 {

namespace {

// An index that a vertex's inputs do not supply.
constexpr int32_t kNoIndex = INT32_MIN;
// 16-bit indices address at most this many vertices of one mesh.
constexpr size_t kMaxGroupVertices = 65536;

// White space inside attribute values.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// White space between the values of an element's text: what the C library's isspace takes, the separators
// the lists have always been read with.
bool IsTextSpace(char c) {
    // The range from tab to carriage return also takes in vertical tab and form feed, which
    // IsSpace does not accept.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Walks the white-space separated tokens of an element's text. Numbers never depend on the locale.
class TTokens {
public:
    // Null text is read as empty text. The object keeps pointers into the caller's text and copies
    // nothing, so the text must outlive it.
    explicit TTokens(const char* text) : m_p(text ? text : ""), m_end(m_p + std::strlen(m_p)) {}

    // Moves to the next token; false at the end of the text.
    bool Next() {
        while (m_p < m_end && IsTextSpace(*m_p)) ++m_p;
        // A true result leaves m_p on the first character of a token, which is where Number and
        // Word expect it.
        return m_p < m_end;
    }
    // The number at the token (0 when it holds none), then past the token.
    template <class T>
    T Number() {
        const char* first = m_p;
        // std::from_chars does not accept a leading plus sign, so one is stepped over first.
        if (first < m_end && *first == '+') ++first;
        T value{};
        // Parsing stops at the first character that does not belong to the number, and Skip then
        // drops the rest of the token. So "12abc" gives 12, while "abc" or a value out of range
        // gives 0, and the tokens after it keep their places in the list.
        if (std::from_chars(first, m_end, value).ec != std::errc()) value = T{};
        Skip();
        return value;
    }
    std::string Word() {
        // Called without a token under m_p, at the end of the text or on white space, this returns
        // an empty string and moves nothing.
        const char* first = m_p;
        Skip();
        return std::string(first, static_cast<size_t>(m_p - first));
    }
    // Counts bytes, separators included, so it is an upper bound for reservations and not a number
    // of tokens.
    size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }

private:
    void Skip() {
        while (m_p < m_end && !IsTextSpace(*m_p)) ++m_p;
    }

    const char* m_p;
    const char* m_end;
};

// Visits direct children only. A null parent has no children in pugixml, so callers can pass the
// result of a failed child() lookup without testing it.
template <class F>
void ForEachChild(pugi::xml_node parent, const char* name, F&& visit) {
    for (pugi::xml_node child = parent.child(name); child; child = child.next_sibling(name)) visit(child);
}

// Every `element` child of every `library` child of the root, in document order.
template <class F>
void ForEachInLibraries(pugi::xml_node root, const char* library, const char* element, F&& visit) {
    ForEachChild(root, library, [&](pugi::xml_node found) { ForEachChild(found, element, visit); });
}

// Every `node` element below the element, depth first in document order (the element itself not).
template <class F>
void ForEachNodeBelow(pugi::xml_node top, F&& visit) {
    // The walk uses parent links instead of recursion, so deep nesting costs no stack. With A
    // holding B, and C after A, the order is A, B, C: after B the walk climbs to A, finds its
    // sibling C, and after C climbs to the top and ends.
    pugi::xml_node node = top.child("node");
    while (node) {
        visit(node);
        if (pugi::xml_node child = node.child("node")) {
            node = child;
            continue;
        }
        while (node != top && !node.next_sibling("node")) node = node.parent();
        // Back at the top, the whole subtree has been seen. The climb tests for the top before it
        // looks for a sibling, otherwise the walk would run on into the elements after the top
        // one.
        if (node == top) break;
        node = node.next_sibling("node");
    }
}

// The animation elements inside an animation, at any depth.
size_t CountNestedAnimations(pugi::xml_node animation) {
    // The animation passed in is not counted itself: one that holds two animations, one of which
    // holds a third, gives 3.
    size_t count = 0;
    ForEachChild(animation, "animation", [&](pugi::xml_node nested) { count += 1 + CountNestedAnimations(nested); });
    return count;
}

// An attribute's value; null when the element has no such attribute.
const char* AttributeText(pugi::xml_node element, const char* name) {
    // Keeps an absent attribute (null) apart from an empty one, which Attribute below does not: it
    // gives an empty string for both.
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

std::string Attribute(pugi::xml_node element, const char* name) {
    return element.attribute(name).value();
}

// A reference names another element by id after a "#" that is not checked.
std::string Reference(const std::string& text) {
    // The first character is dropped whatever it is: "#box" gives "box", but "box" would give
    // "ox". The test for empty text is needed because substr(1) throws on an empty string.
    return text.empty() ? std::string() : text.substr(1);
}

std::string ReferenceAttribute(pugi::xml_node element, const char* name) {
    return Reference(Attribute(element, name));
}

// An element's text: its first child when that is text (a comment or an element first gives none), for
// the lists, whose values are split at white space wherever it stands.
const char* Text(pugi::xml_node element) {
    // The returned pointer refers to the document's own memory and is valid only as long as the
    // document. A null element has a null first child, whose type is neither of the two below, so
    // it gives null as well.
    const pugi::xml_node first = element.first_child();
    const pugi::xml_node_type type = first.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata ? first.value() : nullptr;
}

// Null covers both a missing child and a child without text; callers that must tell them apart
// look the child up themselves.
const char* ChildText(pugi::xml_node element, const char* name) {
    return Text(element.child(name));
}

// An element's text as one value (a name, a reference, a mode): without the white space around it, each
// run of white space inside it one space; a CDATA section as it stands. Empty without text.
std::string WholeText(pugi::xml_node element) {
    // For example, a text of two spaces, "red", a line break and "metal" followed by a space
    // becomes "red metal".
    const pugi::xml_node first = element.first_child();
    if (first.type() == pugi::node_cdata) return first.value();
    std::string text;
    if (first.type() != pugi::node_pcdata) return text;
    for (const char* p = first.value(); *p;) {
        if (!IsTextSpace(*p)) {
            text += *p++;
            continue;
        }
        while (IsTextSpace(*p)) ++p;
        // The space is added only between two words: with nothing collected yet the run is
        // leading, and at the terminating zero it is trailing.
        if (*p && !text.empty()) text += ' ';
    }
    return text;
}

std::string ChildWholeText(pugi::xml_node element, const char* name) {
    return WholeText(element.child(name));
}

enum class EQuery { kSuccess, kAbsent, kWrongType };

// An attribute read as a number: absent, a number (leading white space allowed) or not one.
template <class T>
EQuery QueryNumber(pugi::xml_node element, const char* name, T& out) {
    // On kAbsent and kWrongType the caller's value stays as it was, which IntAttribute relies on
    // for its fallback.
    const char* first = AttributeText(element, name);
    if (!first) return EQuery::kAbsent;
    while (IsSpace(*first)) ++first;
    if (*first == '+') ++first;
    T value{};
    // An empty or blank value is no number. Characters after the number are not looked at, so
    // "3px" reads as 3.
    if (!*first || std::from_chars(first, first + std::strlen(first), value).ec != std::errc()) {
        return EQuery::kWrongType;
    }
    out = value;
    return EQuery::kSuccess;
}

// An integer attribute; `fallback` when absent. False for a value that is no integer.
bool IntAttribute(pugi::xml_node element, const char* name, int32_t fallback, int32_t& out) {
    // The fallback is stored first, because QueryNumber writes only on success; after a false
    // result it is still the fallback that is in place.
    out = fallback;
    return QueryNumber(element, name, out) != EQuery::kWrongType;
}

// Converts a transform to another length unit: the translation in column 3 is scaled, while the
// 3x3 part, which holds rotation and scale and has no length unit, stays as it is.
TMat4 TranslationScaled(TMat4 m, float scale) {
    m.At(0, 3) *= scale;
    m.At(1, 3) *= scale;
    m.At(2, 3) *= scale;
    return m;
}

// The indices one corner takes from the primitive list. Corners share a vertex only when the three
// agree, so a position used with two texture coordinates becomes two vertices. The second index is
// that of the normal or the colour, whichever BuildMesh uses.
struct TVertexKey {
    int32_t position, second, texture;
    bool operator==(const TVertexKey& o) const {
        return position == o.position && second == o.second && texture == o.texture;
    }
};

struct TVertexKeyHash {
    size_t operator()(const TVertexKey& k) const {
        // The casts to 32 bits keep a negative index, kNoIndex among them, from spreading its sign
        // over the upper half. Multiplying between the steps makes the order of the fields count,
        // and the final shift folds high bits into the low ones, which buckets are often chosen
        // by.
        uint64_t h = static_cast<uint32_t>(k.position);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.second);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.texture);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// One joint's pull on a vertex, collected by ReadSkin before it sorts and trims them. A joint
// index of -1 is held as 65535.
struct TInfluence {
    float weight;
    uint16_t joint;
};

}  // namespace

// ---- TDaeAccessor ----

bool TDaeAccessor::HasElement(int64_t i) const {
    // Must be true before GetValue or GetName is called with this index, as those check only the
    // component.
    if (i < 0 || i >= count || !HasArray()) return false;
    // Without named components there is nothing to look up in the array: the element counts as
    // present and GetValue gives 0 for any component.
    if (positions.empty()) return true;
    const size_t size = floats ? floats->size() : ints ? ints->size() : names->size();
    // Positions only grow along the params.
    const int64_t last = i * stride + positions.back() + offset;
    // With stride 3, offset 0 and positions 0, 1, 2, element 2 ends at 2 * 3 + 2 = 8, so the array
    // needs at least 9 values. The sum is made in 64 bits, so large strides and offsets from the
    // document do not overflow it.
    return last < static_cast<int64_t>(size);
}

float TDaeAccessor::GetValue(int64_t i, int32_t k) const {
    // A component the source does not have reads as 0, so callers can ask for three coordinates of
    // a source with two. The element index is not checked here; HasElement must have accepted it.
    if (k < 0 || k >= GetComponentCount()) return 0.0f;
    const size_t at = static_cast<size_t>(i * stride + positions[static_cast<size_t>(k)] + offset);
    if (floats) return (*floats)[at];
    if (ints) return static_cast<float>((*ints)[at]);
    return 0.0f;
}

std::string TDaeAccessor::GetName(int64_t i, int32_t k) const {
    // An accessor over numbers gives an empty name. As in GetValue, the element index must have
    // passed HasElement.
    if (!names || k < 0 || k >= GetComponentCount()) return std::string();
    return (*names)[static_cast<size_t>(i * stride + positions[static_cast<size_t>(k)] + offset)];
}

// ---- TDaeSourceTable ----

void TDaeSourceTable::Clear() {
    *this = TDaeSourceTable();
}

bool TDaeSourceTable::ReadSource(pugi::xml_node source) {
    // The arrays come before the accessor, which is resolved to pointers into them. The call
    // stands left of "&& ok" so that it still runs after an earlier failure; the same form is used
    // throughout the reader.
    bool ok = true;
    if (pugi::xml_node array = source.child("float_array")) ok = ReadFloatArray(array) && ok;
    if (pugi::xml_node array = source.child("int_array")) ok = ReadIntArray(array) && ok;
    if (pugi::xml_node array = source.child("Name_array")) ok = ReadNameArray(array) && ok;
    if (pugi::xml_node array = source.child("IDREF_array")) ok = ReadNameArray(array) && ok;
    return ReadAccessor(source) && ok;
}

namespace {

// The declared count of an array, when the text can hold that many values (each takes at least one
// character and a separator): a count out of proportion to the text is refused before allocating.
bool ArrayCount(pugi::xml_node array, int32_t& count) {
    // A missing count reads as 0 and passes, giving an empty array.
    if (!IntAttribute(array, "count", 0, count) || count < 0) return false;
    const char* text = Text(array);
    const size_t length = text ? std::strlen(text) : 0;
    // The last value needs no separator, hence the added 1: "1 2 3" has 5 characters and can hold
    // (5 + 1) / 2 = 3 values.
    return static_cast<size_t>(count) <= (length + 1) / 2;
}

}  // namespace

bool TDaeSourceTable::ReadFloatArray(pugi::xml_node array) {
    // Arrays are kept by id, and the first one read under an id stays: a later one with the same
    // id is not parsed but stands for the stored values.
    const std::string id = Attribute(array, "id");
    auto found = m_floatArrays.find(id);
    if (found == m_floatArrays.end()) {
        int32_t count = 0;
        std::vector<float> values;
        if (!ArrayCount(array, count) ||
            !TDaeReader::ParseFloatList(Text(array), static_cast<size_t>(count), 1.0f, values)) {
            return false;
        }
        // Accessors and m_current point at the stored vector, so it must keep its address while
        // further arrays are added.
        found = m_floatArrays.emplace(id, std::move(values)).first;
    }
    // Remembers the array just read for an accessor that names its own source instead of an array.
    m_current = {id, &found->second, nullptr, nullptr};
    return true;
}

bool TDaeSourceTable::ReadIntArray(pugi::xml_node array) {
    const std::string id = Attribute(array, "id");
    auto found = m_intArrays.find(id);
    if (found == m_intArrays.end()) {
        int32_t count = 0;
        std::vector<int32_t> values;
        if (!ArrayCount(array, count)) return false;
        TDaeReader::ParseIntList(Text(array), values);
        // The list is parsed to its end, so a text longer than the count is cut to it and a
        // shorter one is refused before anything is stored.
        if (values.size() < static_cast<size_t>(count)) return false;
        values.resize(static_cast<size_t>(count));
        found = m_intArrays.emplace(id, std::move(values)).first;
    }
    m_current = {id, nullptr, &found->second, nullptr};
    return true;
}

bool TDaeSourceTable::ReadNameArray(pugi::xml_node array) {
    // Name_array and IDREF_array elements share this table, so an id used by both stands for
    // whichever was read first.
    const std::string id = Attribute(array, "id");
    auto found = m_nameArrays.find(id);
    bool ok = true;
    if (found == m_nameArrays.end()) {
        int32_t count = 0;
        std::vector<std::string> names;
        if (!ArrayCount(array, count)) return false;
        // A list that ends early keeps the names it has, and fails.
        ok = TDaeReader::ParseNameList(Text(array), static_cast<size_t>(count), names);
        found = m_nameArrays.emplace(id, std::move(names)).first;
    }
    m_current = {id, nullptr, nullptr, &found->second};
    return ok;
}

bool TDaeSourceTable::ReadAccessor(pugi::xml_node source) {
    const std::string sourceId = Attribute(source, "id");
    // The first accessor of a source id stays, whichever kind it has. ReadSkin depends on such
    // repeats being harmless, as it reads the sources of one skin again for each part of the
    // geometry.
    if (m_floatAccessors.count(sourceId) || m_intAccessors.count(sourceId) || m_nameAccessors.count(sourceId)) {
        return true;
    }
    pugi::xml_node common = source.child("technique_common");
    pugi::xml_node element = common.child("accessor");
    // A source without an accessor is no error here; it is simply not found when an input refers
    // to it.
    if (!element) return true;

    TDaeAccessor accessor;
    const std::string arrayId = ReferenceAttribute(element, "source");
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
    // Choosing the table by the kind of array lets the Find functions give null for a source of
    // the wrong kind. It has to happen before the pointers are cleared for a count of 0 below.
    std::map<std::string, TDaeAccessor>& table = accessor.floats ? m_floatAccessors
                                                 : accessor.ints  ? m_intAccessors
                                                                  : m_nameAccessors;

    if (!IntAttribute(element, "count", 0, accessor.count) || !IntAttribute(element, "stride", 1, accessor.stride) ||
        !IntAttribute(element, "offset", 0, accessor.offset) || accessor.count < 0 || accessor.stride < 0 ||
        accessor.offset < 0) {
        return false;
    }
    // A stride of 0 would make each element read the same values, so it is taken as 1, the value
    // for a missing stride.
    if (accessor.stride == 0) accessor.stride = 1;
    // An empty accessor is still registered, so an input that refers to it finds it, but without
    // an array HasElement refuses each index.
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
        // Params describe consecutive values of one element. A param without a name takes up its
        // room but yields no component: float params X, unnamed and Z give the positions 0 and 2,
        // and one named float4x4 gives 0 to 15.
        uint32_t position = 0;
        ForEachChild(element, "param", [&](pugi::xml_node param) {
            const uint32_t size = static_cast<uint32_t>(TDaeReader::GetTypeSize(AttributeText(param, "type")));
            const char* name = AttributeText(param, "name");
            if (name && *name) {
                for (uint32_t k = 0; k < size; ++k) accessor.positions.push_back(position + k);
            }
            position += size;
        });
    }
    table[sourceId] = std::move(accessor);
    return true;
}

// Null when the id is unknown or its source holds another kind of data. The pointer goes into a
// std::map, so it stays valid while more sources are read.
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
    // The count comes from the caller, so the reservation is also bounded by the text: n values
    // take at least 2n - 1 characters.
    out.reserve(std::min(n, tokens.Remaining() / 2 + 1));
    for (size_t i = 0; i < n; ++i) {
        // On failure the values read so far stay in the list; callers must go by the result.
        // Values beyond n are not read.
        if (!tokens.Next()) return false;
        out.push_back(tokens.Number<float>() * scale);
    }
    return true;
}

void TDaeReader::ParseIntList(const char* text, std::vector<int32_t>& out) {
    // There is no count to check here, so callers compare the size themselves. A token that is no
    // number becomes 0 and is not dropped, as dropping it would shift the indices after it.
    out.clear();
    TTokens tokens(text);
    while (tokens.Next()) out.push_back(tokens.Number<int32_t>());
}

bool TDaeReader::ParseNameList(const char* text, size_t n, std::vector<std::string>& out) {
    // The list has n entries even on failure: those the text does not reach stay empty strings.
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
    // The result is reset first, so a text with fewer than 16 values leaves a default matrix and
    // not a half-filled one.
    out = TMat4();
    if (!ParseFloatList(text, 16, 1.0f, values)) return false;
    for (int r = 0; r < 4; ++r) {
        // The text lists the matrix row by row, so values 3, 7 and 11 land in column 3 as the
        // translation, the only part the scale then touches.
        for (int c = 0; c < 4; ++c) out.At(r, c) = values[static_cast<size_t>(4 * r + c)];
    }
    out = TranslationScaled(out, scale);
    return true;
}

TColor TDaeReader::ParseColor(pugi::xml_node element) {
    // Takes the element around the colour, such as emission, and not the color element itself. A
    // missing element, a missing colour or missing trailing channels keep the defaults of TColor.
    TColor color;
    const char* text = ChildText(element, "color");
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
    // A missing type, an unknown one and the plain scalars count as one value, so only types of
    // several values need an entry below.
    if (!type) return 1;
    std::string name(type);
    // Lower case is made by hand for the letters A to Z, so that the lookup does not depend on the
    // locale.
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
    // The comparison is exact, capitals included. A sampler without the element passes an empty
    // string and gets 1, like any name not listed.
    return name == "NONE" || name == "NEAREST" || name == "NEAREST_MIPMAP_NEAREST" ? 0 : 1;
}

int32_t TDaeReader::GetWrapMode(const char* text) {
    // Missing and unknown modes end in the last line and give 1; the names are compared exactly.
    const std::string name = text ? text : "";
    if (name == "MIRROR") return 2;
    if (name == "CLAMP" || name == "BORDER" || name == "NONE") return 0;
    return 1;
}

// ---- the document ----

bool TDaeReader::Read(const TString& containerName, pugi::xml_node root, const TString& textureFolder,
                      TContainerContents& out) {
    *this = TDaeReader();
    // The root and the output are borrowed for the length of this call and let go at its end. The
    // fresh state assigned before them drops caches, counters and pointers from an earlier
    // document.
    m_root = root;
    m_out = &out;
    m_containerName = containerName;

    if (textureFolder.IsEmpty()) {
        // A container "models/house/a.dae" gives "models/house/textures", and one without a slash
        // gives "textures".
        const std::string name = containerName.CStr();
        const size_t slash = name.rfind('/');
        m_textureFolder = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "textures";
    } else {
        m_textureFolder = textureFolder.CStr();
        // ReadImage appends a file name that begins with a slash, so a trailing one is removed
        // here.
        if (!m_textureFolder.empty() && m_textureFolder.back() == '/') m_textureFolder.pop_back();
    }

    pugi::xml_node asset = root.child("asset");
    pugi::xml_node unit = asset.child("unit");
    double meter = 1.0;
    // Without a readable meter value m_unit keeps its initial value. Lengths are multiplied by it
    // as they are read: vertex positions, bind matrices, bone matrices and animation keys.
    if (unit && QueryNumber(unit, "meter", meter) == EQuery::kSuccess) m_unit = static_cast<float>(meter);

    // Geometry must come first, as the visual scenes look up meshes by geometry id; the scenes in
    // turn pull in controllers, materials and skeletons on demand. Those also clear m_status
    // themselves, so it must be read after the call, as the right operand of "&&".
    m_status = ReadGeometries() && m_status;
    m_status = ReadVisualScenes() && m_status;
    m_status = ReadAnimations() && m_status;
    size_t cameras = 0;
    ForEachInLibraries(m_root, "library_cameras", "camera", [&](pugi::xml_node) { ++cameras; });
    LeftOut(ELeftOut::kCamera, cameras);
    size_t lights = 0;
    ForEachInLibraries(m_root, "library_lights", "light", [&](pugi::xml_node) { ++lights; });
    LeftOut(ELeftOut::kLight, lights);
    // Comes last, when the counters hold what the steps above have skipped.
    LogLeftOut();
    m_out = nullptr;
    m_root = pugi::xml_node();
    return m_status;
}

// ---- geometry ----

bool TDaeReader::ReadGeometries() {
    bool ok = true;
    ForEachInLibraries(m_root, "library_geometries", "geometry",
                       [&](pugi::xml_node geometry) { ok = ReadGeometry(geometry) && ok; });
    return ok;
}

bool TDaeReader::ReadGeometry(pugi::xml_node geometry) {
    const std::string id = Attribute(geometry, "id");
    bool ok = true;
    // A mesh that fails does not stop the others of the geometry; what was built stays usable and
    // only the result tells of the failure.
    ForEachChild(geometry, "mesh", [&](pugi::xml_node mesh) { ok = ReadMesh(id, mesh) && ok; });
    return ok;
}

bool TDaeReader::ReadMesh(const std::string& geometryId, pugi::xml_node mesh) {
    bool ok = true;
    // The sources must be in the table before the primitive groups, whose inputs are resolved to
    // accessors at once.
    ForEachChild(mesh, "source", [&](pugi::xml_node source) { ok = m_sources.ReadSource(source) && ok; });
    const TDaeAccessor* positions = FindPositionAccessor(mesh);
    static const std::pair<const char*, int32_t> kGroups[] = {
        {"triangles", TRenderer::kTriangleList}, {"trifans", TRenderer::kTriangleFan},
        {"tristrips", TRenderer::kTriangleStrip}, {"lines", TRenderer::kLineList},
        {"linestrip", TRenderer::kLineStrip}};
    // Groups are built kind by kind in this order and not in document order, which also sets the
    // order of the geometry's parts.
    for (const auto& [name, type] : kGroups) {
        ForEachChild(mesh, name, [&, type = type](pugi::xml_node group) {
            ok = ReadPrimitives(geometryId, positions, group, type) && ok;
        });
    }
    ForEachChild(mesh, "polylist", [&](pugi::xml_node) { LeftOut(ELeftOut::kPolylist); });
    ForEachChild(mesh, "polygons", [&](pugi::xml_node) { LeftOut(ELeftOut::kPolygons); });
    return ok;
}

const TDaeAccessor* TDaeReader::FindPositionAccessor(pugi::xml_node mesh) const {
    const TDaeAccessor* found = nullptr;
    ForEachChild(mesh, "vertices", [&](pugi::xml_node vertices) {
        ForEachChild(vertices, "input", [&](pugi::xml_node input) {
            // The last POSITION input wins, even when its source is not found, in which case the
            // result is null and ReadPrimitives refuses the mesh's groups.
            if (Attribute(input, "semantic") == "POSITION") found = GetFloatAccessor(input);
        });
    });
    return found;
}

const TDaeAccessor* TDaeReader::GetFloatAccessor(pugi::xml_node element) const {
    return m_sources.FindFloatAccessor(ReferenceAttribute(element, "source"));
}

const TDaeAccessor* TDaeReader::GetNameAccessor(pugi::xml_node element) const {
    return m_sources.FindNameAccessor(ReferenceAttribute(element, "source"));
}

bool TDaeReader::ReadPrimitives(const std::string& geometryId, const TDaeAccessor* positions,
                                pugi::xml_node group, int32_t primitiveType) {
    const std::string material = Attribute(group, "material");
    TInput vertex, texture, normal, color;
    int32_t inputs = 0;
    bool wellFormed = true;
    ForEachChild(group, "input", [&](pugi::xml_node input) {
        // Inputs that are not used count too, because each takes part in the number of indices per
        // corner that the list is walked with.
        ++inputs;
        const std::string semantic = Attribute(input, "semantic");
        int32_t offset = 0, set = 0;
        if (!IntAttribute(input, "offset", 0, offset) || !IntAttribute(input, "set", 0, set) || offset < 0) {
            wellFormed = false;
            return;
        }
        if (semantic == "VERTEX") {
            // The accessor stays null, as the position source is named by the mesh's vertices
            // element; it is filled in when BuildMesh is called.
            vertex = {nullptr, offset, true};
        } else if (semantic == "TEXCOORD" || semantic == "NORMAL" || semantic == "COLOR") {
            // Only set 0 of each kind is used and higher sets are passed over, so further texture
            // coordinate sets do not replace the first.
            if (set < 0) {
                wellFormed = false;
            } else if (set == 0) {
                TInput& slot = semantic == "TEXCOORD" ? texture : semantic == "NORMAL" ? normal : color;
                // The source may be unknown, which leaves the slot present without an accessor:
                // its index still tells vertices apart, but the vertices get default values.
                slot = {GetFloatAccessor(input), offset, true};
            }
        }
    });
    int32_t count = 0;
    // A missing count reads as 0 and is refused like an explicit 0. A vertex input is required,
    // and so are positions found for the mesh.
    if (!wellFormed || inputs == 0 || !vertex.present || !positions || !IntAttribute(group, "count", 0, count) ||
        count <= 0) {
        return false;
    }
    for (const TInput* input : {&vertex, &texture, &normal, &color}) {
        // BuildMesh adds the offset to the start of a corner without a further check, so an offset
        // past the corner's own indices would read beyond the list at the last corner.
        if (input->present && input->offset >= inputs) return false;
    }
    const char* list = ChildText(group, "p");
    if (!list) return false;
    const size_t stride = static_cast<size_t>(inputs);

    // Triangles and lines declare their length (a list is refused when shorter, and read no further);
    // strips and fans count strips, not vertices: their first list is read in whole vertices.
    const bool declared = primitiveType == TRenderer::kTriangleList || primitiveType == TRenderer::kLineList;
    // Four triangles with two inputs need 2 * 4 * 3 = 24 indices, and four lines need 2 * 4 * 2 =
    // 16.
    size_t expected = stride * static_cast<size_t>(count) * (primitiveType == TRenderer::kTriangleList ? 3 : 2);
    std::vector<int32_t> indices;
    // One allocation for the list, however long: the text bounds it.
    if (declared) indices.reserve(std::min(expected, std::strlen(list) / 2 + 1));
    ParseIntList(list, indices);
    // An incomplete corner at the end is dropped: with 3 inputs, 11 indices become 9, which is
    // three corners.
    if (!declared) expected = indices.size() / stride * stride;
    // A list shorter than the group declares would invent vertices.
    if (indices.size() < expected) return false;
    // Cuts off whatever follows the expected length, so that BuildMesh can divide the list into
    // whole corners.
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
    // With neither input this is the absent normal, so that the key takes kNoIndex and the
    // vertices get zero normals.
    const TInput& second = colored ? color : normal;
    const size_t stride = static_cast<size_t>(inputs);
    const size_t corners = indices.size() / stride;
    const size_t mostVertices = std::min(corners, kMaxGroupVertices);

    // 16-bit indices reach kMaxGroupVertices vertices: a group of more distinct vertices is cut between
    // its primitives into several meshes, each made in full before any is kept, so that a fault anywhere
    // in the group builds none of them.
    struct TPiece {
        // Only one of the two vertex lists is filled, depending on whether the group is coloured.
        std::vector<TNormalVertex> normalVertices;
        std::vector<TColorVertex> colorVertices;
        // Runs parallel to the vertices: entry i is the index of the position that vertex i was
        // made from. ReadSkin needs it because weights are given per position and not per vertex.
        std::vector<int32_t> vertexPositions;
        std::vector<uint16_t> indices;
    };
    std::vector<TPiece> pieces;
    // Maps a corner's indices to its vertex in the current piece. It is cleared for each further
    // piece, as vertices are numbered from 0 again.
    std::unordered_map<TVertexKey, uint16_t, TVertexKeyHash> made;
    made.reserve(mostVertices);

    // The first corner of the group the piece starts with; a fan's later pieces start with its centre
    // before it.
    size_t begin = 0;
    // Each round fills one piece, and a group that fits is done after the first. The result is
    // kept in pieces until the loop ends.
    for (;;) {
        if (!pieces.empty()) made.clear();
        TPiece& piece = pieces.emplace_back();
        const bool fanCentre = primitiveType == TRenderer::kTriangleFan && begin > 0;
        // Borrowing the slot before begin for the fan's centre lets the loop below treat it like
        // any corner; begin is at least 1 here, so it cannot go negative.
        const size_t first = fanCentre ? begin - 1 : begin;
        const size_t mostPieceVertices = std::min(corners - first, kMaxGroupVertices);
        if (colored) {
            piece.colorVertices.reserve(mostPieceVertices);
        } else {
            piece.normalVertices.reserve(mostPieceVertices);
        }
        piece.vertexPositions.reserve(mostPieceVertices);
        piece.indices.reserve(corners - first);

        size_t full = corners;  // the corner that found the piece full
        for (size_t j = first; j < corners; ++j) {
            // Before the piece's own corners, a fan's later piece takes its centre, corner 0.
            const size_t base = (j < begin ? 0 : j) * stride;
            // With 3 inputs, corner 4 starts at index 12, so offsets 0, 1 and 2 read entries 12,
            // 13 and 14 of the list.
            const TVertexKey key{indices[base + static_cast<size_t>(position.offset)],
                                 second.present ? indices[base + static_cast<size_t>(second.offset)] : kNoIndex,
                                 texture.present ? indices[base + static_cast<size_t>(texture.offset)] : kNoIndex};
            auto [it, isNew] = made.try_emplace(key, static_cast<uint16_t>(piece.vertexPositions.size()));
            if (isNew) {
                // Index 65535 is the last that fits. For one vertex more the cast above wraps to
                // 0, but this leaves the loop before that number is used, and the map is cleared
                // before the next piece.
                if (piece.vertexPositions.size() == kMaxGroupVertices) {
                    full = j;
                    break;
                }
                const TDaeAccessor& positions = *position.accessor;
                // Failing here drops the whole group; nothing has been registered or added to the
                // output yet.
                if (!positions.HasElement(key.position)) return false;
                const TVec3 at(positions.GetValue(key.position, 0) * m_unit,
                               positions.GetValue(key.position, 1) * m_unit,
                               positions.GetValue(key.position, 2) * m_unit);
                float u = 0.0f, v = 0.0f;
                if (texture.accessor) {
                    if (!texture.accessor->HasElement(key.texture)) return false;
                    u = texture.accessor->GetValue(key.texture, 0);
                    // The vertical texture coordinate is turned over, so 0.25 becomes 0.75. A
                    // source with a single component leaves v at 0.
                    if (texture.accessor->GetComponentCount() >= 2) v = 1.0f - texture.accessor->GetValue(key.texture, 1);
                }
                // What a vertex gets without a usable normal or colour: a zero normal, or opaque
                // black.
                float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                if (second.accessor) {
                    if (!second.accessor->HasElement(key.second)) return false;
                    for (int32_t k = 0; k < 3; ++k) values[k] = second.accessor->GetValue(key.second, k);
                    // Colours are opaque unless the source gives an alpha.
                    if (colored && second.accessor->GetComponentCount() >= 4) {
                        values[3] = second.accessor->GetValue(key.second, 3);
                    }
                }
                if (colored) {
                    piece.colorVertices.push_back(
                        {at, TColor32(TColor(values[0], values[1], values[2], values[3])).value, u, v});
                } else {
                    piece.normalVertices.push_back({at, TVec3(values[0], values[1], values[2]), u, v});
                }
                // Added once the vertex is complete, so this list and the vertex list stay the
                // same length; its size is also the number the next new vertex gets.
                piece.vertexPositions.push_back(key.position);
            }
            // A corner met before adds only its index, which is what makes vertices shared.
            piece.indices.push_back(it->second);
        }
        if (full == corners) break;

        // The piece ends with the last whole primitive before the full corner; the next piece carries
        // on from there, repeating the corners a strip or fan shares with it.
        size_t end = full, next = full;
        switch (primitiveType) {
            case TRenderer::kTriangleList:
                // From begin 0 and a full corner of 65540 the piece ends at 65538, after 21846
                // whole triangles; the two corners left over start the next piece.
                end = begin + (full - begin) / 3 * 3;
                next = end;
                break;
            case TRenderer::kLineList:
                end = begin + (full - begin) / 2 * 2;
                next = end;
                break;
            case TRenderer::kTriangleStrip:
                // Pieces start at even corners, so that each keeps the winding of its triangles.
                end = full - full % 2;
                // With a full corner of 65539 the piece ends at 65538 and the next starts at
                // 65536. The last triangle here uses corners 65535 to 65537 and the first one
                // there 65536 to 65538, so none is lost or drawn twice.
                next = end - 2;
                break;
            default:  // fans and line strips: the next piece starts with the last corner
                // For a fan stopped at corner 70000, the last triangle here joins corners 0, 69998
                // and 69999. The next piece starts with the centre and 69999, so its first
                // triangle carries on with 70000.
                next = full - 1;
                break;
        }
        // Counted from first and not from begin, because a later fan piece also holds an index for
        // its centre.
        piece.indices.resize(end - first);
        // Vertices are made in the order of their first corner: the piece keeps those its corners use.
        const size_t kept = piece.indices.empty()
                                ? 0
                                : static_cast<size_t>(*std::max_element(piece.indices.begin(), piece.indices.end())) + 1;
        // Vertices met only by the corners just cut off would otherwise stay unused: with 65533 as
        // the highest index left, 65534 vertices are kept.
        piece.vertexPositions.resize(kept);
        if (colored) {
            piece.colorVertices.resize(kept);
        } else {
            piece.normalVertices.resize(kept);
        }
        begin = next;
    }

    if (pieces.size() > 1) {
        static const std::map<int32_t, const char*> kElements = {
            {TRenderer::kTriangleList, "triangles"}, {TRenderer::kTriangleFan, "trifans"},
            {TRenderer::kTriangleStrip, "tristrips"}, {TRenderer::kLineList, "lines"},
            {TRenderer::kLineStrip, "linestrip"}};
        const auto element = kElements.find(primitiveType);
        Log(FormatString("Collada document %s: geometry %s: a <%s> group of more than %d distinct vertices is "
                         "drawn as %d meshes, as 16-bit indices reach %d vertices a mesh",
                         m_containerName, TString(geometryId.c_str()),
                         TString(element == kElements.end() ? "?" : element->second),
                         static_cast<int32_t>(kMaxGroupVertices), static_cast<int32_t>(pieces.size()),
                         static_cast<int32_t>(kMaxGroupVertices)));
    }
    // The meshes of a split group share the geometry's name; only the names they are registered
    // under are made distinct.
    const TString name(geometryId.c_str());
    for (TPiece& piece : pieces) {
        std::shared_ptr<TMeshImpl> mesh;
        if (colored) {
            mesh = std::make_shared<TMeshImpl>(name, std::move(piece.colorVertices), std::move(piece.indices),
                                               primitiveType);
        } else {
            mesh = std::make_shared<TMeshImpl>(name, std::move(piece.normalVertices), std::move(piece.indices),
                                               primitiveType);
        }
        // Without an asset manager the mesh is still built and handed out, just not registered by
        // name.
        if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(UniqueAssetName(geometryId), mesh);
        // The material is still the group's symbol here, which ReadInstance replaces with a
        // material id. The two empty strings, node and skeleton root, are filled in on copies of
        // the part.
        m_geometryParts[geometryId].push_back({mesh, material, std::string(), std::string()});
        // Keyed by the mesh's address, which stays unique because the part just stored keeps the
        // mesh alive as long as the reader's tables.
        m_vertexPositions[mesh.get()] = std::move(piece.vertexPositions);
        m_out->meshes.PushBack(mesh);
    }
    return true;
}

TString TDaeReader::UniqueAssetName(const std::string& name) {
    // The names this reader registered stay held while it reads: the search goes on from the last.
    std::string& last = m_uniqueNames[name];
    // If "box" is taken, the first call gives "box_", and the next one starts its search at
    // "box__" instead of trying the earlier names again.
    TString unique(last.empty() ? name.c_str() : (last + "_").c_str());
    TAssetManager* manager = GetAssetManager();
    while (manager && manager->FindAsset(unique)) unique += "_";
    last = unique.CStr();
    return unique;
}

bool TDaeReader::GetGeometryParts(std::vector<TDaePart>& parts, const std::string& geometryId) const {
    auto it = m_geometryParts.find(geometryId);
    if (it == m_geometryParts.end() || it->second.empty()) return false;
    // Copies are appended, so callers can set node, material and skeleton root without changing
    // the stored parts; on failure the list is left as it was.
    parts.insert(parts.end(), it->second.begin(), it->second.end());
    return true;
}

// ---- materials and effects ----

bool TDaeReader::GetMaterialEffect(TEffectPtr& effect, const std::string& materialId) {
    // The libraries are read at the first request, so a document without a model never loads its
    // textures. Their failures go into m_status and not into the result.
    if (!m_librariesRead) {
        // Images first, so that effects find their textures; materials name effects defined anywhere.
        m_status = ReadImages() && m_status;
        m_status = ReadEffects() && m_status;
        m_status = ReadMaterials() && m_status;
        m_librariesRead = true;
    }
    auto it = m_effects.find(materialId);
    // An unknown material leaves the caller's effect untouched; BuildModel passes an empty one and
    // counts it when it stays empty.
    if (it != m_effects.end()) effect = it->second;
    return true;
}

bool TDaeReader::ReadImages() {
    ForEachInLibraries(m_root, "library_images", "image", [&](pugi::xml_node image) { ReadImage(image); });
    return true;
}

bool TDaeReader::ReadImage(pugi::xml_node image) {
    const pugi::xml_node source = image.child("init_from");
    if (!Text(source)) return true;
    // Only the file name counts; the texture lives in the container's texture folder.
    std::string path = WholeText(source);
    // Paths written with backslashes are brought to one form, so that a single search finds the
    // file name.
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    // The slash stays in front of the name: "C:\art\wood.png" and "wood.png" both become
    // "/wood.png", ready to be put behind the texture folder.
    const std::string file = slash == std::string::npos ? "/" + path : path.substr(slash);
    const TString name((m_textureFolder + file).c_str());

    TTexturePtr texture = TTexture::Get(name);
    if (!texture) {
        // The insertion succeeds only once per file name, so images that share a missing file are
        // reported once.
        if (m_texturesMissing.insert(file).second) {
            Log(FormatString("Collada document %s: texture %s not found in %s", m_containerName,
                             TString(file.c_str() + 1), TString(m_textureFolder.c_str())));
        }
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
    ForEachInLibraries(m_root, "library_effects", "effect",
                       [&](pugi::xml_node effect) { ok = ReadEffect(effect) && ok; });
    return ok;
}

bool TDaeReader::ReadEffect(pugi::xml_node effect) {
    ForEachChild(effect, "image", [&](pugi::xml_node image) { ReadImage(image); });
    // Only this profile is read. An effect without it gets no entry, and parts that use it end up
    // counted as having no effect.
    pugi::xml_node profile = effect.child("profile_COMMON");
    if (!profile) return true;
    ForEachChild(profile, "image", [&](pugi::xml_node image) { ReadImage(image); });
    // The order matters: surfaces look up images, samplers look up surfaces, and the shading looks
    // up samplers. Their names go into tables shared by the effects, so an effect's shading must
    // be read before the next effect can replace them.
    ReadSurfaces(profile);
    ReadSamplers(profile);
    return ReadShading(profile, Attribute(effect, "id"));
}

bool TDaeReader::ReadSurfaces(pugi::xml_node profile) {
    ForEachChild(profile, "newparam", [&](pugi::xml_node param) {
        pugi::xml_node surface = param.child("surface");
        if (!surface) return;
        // A surface without a source stands for no image.
        const pugi::xml_node image = surface.child("init_from");
        TTexturePtr texture = Text(image) ? m_images[WholeText(image)] : nullptr;
        // Surfaces are put into the image table under their sid, so a sampler's source can name a
        // surface and be resolved by the same lookup.
        m_images[Attribute(param, "sid")] = texture;
    });
    return true;
}

bool TDaeReader::ReadSamplers(pugi::xml_node profile) {
    ForEachChild(profile, "newparam", [&](pugi::xml_node param) {
        pugi::xml_node sampler = param.child("sampler2D");
        if (!sampler) return;
        TSampler& record = m_samplers[Attribute(param, "sid")];
        const pugi::xml_node source = sampler.child("source");
        // An unknown name gives a null texture, and the lookup leaves an empty entry behind in the
        // image table.
        record.texture = Text(source) ? m_images[WholeText(source)] : nullptr;
        // Elements that are missing arrive as empty text and get the default of each mode
        // function.
        record.filter = GetFilterMode(ChildWholeText(sampler, "magfilter").c_str());
        record.wrapS = GetWrapMode(ChildWholeText(sampler, "wrap_s").c_str());
        record.wrapT = GetWrapMode(ChildWholeText(sampler, "wrap_t").c_str());
    });
    return true;
}

bool TDaeReader::ReadShading(pugi::xml_node profile, const std::string& effectId) {
    pugi::xml_node technique = profile.child("technique");
    if (!technique) return true;
    pugi::xml_node shading;
    bool flat = false;
    // The first model in this list that the technique has is used, whatever its place in the
    // document.
    for (const char* model : {"lambert", "constant", "phong", "blinn"}) {
        if ((shading = technique.child(model))) {
            flat = std::strcmp(model, "constant") == 0;
            break;
        }
    }
    if (!shading) return true;
    std::shared_ptr<T3dEffect> effect = T3dEffect::Create();
    effect->SetShadeMode(flat ? 1 : 2);
    ReadShadingColors(shading, *effect);
    effect->SetCullMode(1);
    // Stored by effect id until ReadMaterials enters it under the ids of the materials that use
    // it. A document's parts reach it through those.
    m_effects[effectId] = effect;
    return true;
}

void TDaeReader::ReadShadingColors(pugi::xml_node shading, T3dEffect& effect) {
    TMaterial material;
    material.emissive = ParseColor(shading.child("emission"));
    material.ambient = ParseColor(shading.child("ambient"));
    material.specular = ParseColor(shading.child("specular"));
    if (pugi::xml_node shininess = shading.child("shininess")) {
        TTokens tokens(ChildText(shininess, "float"));
        // The shininess keeps the material's default when the element has no number, for instance
        // when it is given by a parameter.
        if (tokens.Next()) material.power = tokens.Number<float>();
    }
    pugi::xml_node diffuse = shading.child("diffuse");
    pugi::xml_node texture = diffuse.child("texture");
    // A texture takes precedence over a colour, and the diffuse colour is then set to white.
    if (texture) {
        material.diffuse = TColor(1, 1, 1, 1);
        // The attribute names a sampler by its sid. An unknown name creates a default record, so
        // the effect gets that record's texture and modes.
        const TSampler& sampler = m_samplers[Attribute(texture, "texture")];
        effect.SetTexture(sampler.texture);
        effect.SetFilter(sampler.filter);
        effect.SetAddressU(sampler.wrapS);
        effect.SetAddressV(sampler.wrapT);
    } else if (diffuse.child("color")) {
        material.diffuse = ParseColor(diffuse);
    } else {
        // Constant shading has no diffuse colour, and others may leave it out: the part is opaque, or it
        // would write depth where it shows nothing, a hole through whatever lies behind it.
        material.diffuse = TColor(0, 0, 0, 1);
    }
    effect.SetMaterial(material);
}

bool TDaeReader::ReadMaterials() {
    ForEachInLibraries(m_root, "library_materials", "material", [&](pugi::xml_node material) {
        pugi::xml_node instance = material.child("instance_effect");
        // A material that instances no effect has none.
        TEffectPtr effect = instance ? m_effects[ReferenceAttribute(instance, "url")] : nullptr;
        // Materials share the table with effects, which is why effects are read first. An effect
        // that is not known leaves a null entry, which a part then counts as having no effect.
        m_effects[Attribute(material, "id")] = effect;
    });
    return true;
}

// ---- controllers ----

bool TDaeReader::GetControllerParts(std::vector<TDaePart>& parts, const std::string& controllerId,
                                    const std::string& skeletonRoot) {
    // Each controller is read once, even when that fails: a second request does not repeat the
    // work or count its omissions again but goes straight to the stored parts.
    if (m_controllersRead.insert(controllerId).second) {
        if (m_controllers.empty()) {
            // The first controller of each id, in document order.
            ForEachInLibraries(m_root, "library_controllers", "controller", [&](pugi::xml_node controller) {
                m_controllers.emplace(Attribute(controller, "id"), controller);
            });
        }
        const auto found = m_controllers.find(controllerId);
        if (found == m_controllers.end()) return false;
        // The result is not needed here, because the lookup below shows whether any part was made,
        // and contradictory skin data has already cleared m_status.
        ReadController(found->second);
    }
    auto it = m_controllerParts.find(controllerId);
    if (it == m_controllerParts.end()) return false;
    // Taken by value on purpose: the root belongs to the scene that asks, and the stored parts
    // must stay free of it.
    for (TDaePart part : it->second) {
        part.skeletonRoot = skeletonRoot;
        parts.push_back(std::move(part));
    }
    return true;
}

bool TDaeReader::ReadController(pugi::xml_node controller) {
    pugi::xml_node skin = controller.child("skin");
    if (!skin) {
        if (controller.child("morph")) LeftOut(ELeftOut::kMorph);
        return false;
    }
    std::vector<TDaePart> geometry;
    // The source is looked up among geometries only, and they must have been read before; a skin
    // over anything else makes no parts.
    if (!GetGeometryParts(geometry, ReferenceAttribute(skin, "source"))) return false;
    bool ok = true;
    // A geometry has one part per primitive group, or several for a split group, and each becomes
    // a skinned mesh of its own with its own records.
    for (const TDaePart& part : geometry) ok = ReadSkin(Attribute(controller, "id"), skin, part) && ok;
    return ok;
}

bool TDaeReader::ReadSkin(const std::string& controllerId, pugi::xml_node skin, const TDaePart& part) {
    bool ok = true;
    ForEachChild(skin, "source", [&](pugi::xml_node source) { ok = m_sources.ReadSource(source) && ok; });
    // A skin whose data contradicts itself builds nothing and fails the document.
    const auto malformed = [&] {
        // Set directly, since GetControllerParts does not pass the result of reading a controller
        // on.
        m_status = false;
        return false;
    };

    TMat4 bindShape;
    if (const char* text = ChildText(skin, "bind_shape_matrix")) {
        // The translation is scaled with the unit to match the vertices, which BuildMesh has
        // already scaled.
        if (!ParseMatrix(text, m_unit, bindShape)) return malformed();
    }

    pugi::xml_node weights = skin.child("vertex_weights");
    // Missing weights, like a missing vcount or v below, make no skinned mesh but do not mark the
    // document as failed.
    if (!weights) return false;
    int32_t inputs = 0, jointInput = -1, weightInput = -1;
    const TDaeAccessor* weightValues = nullptr;
    ForEachChild(weights, "input", [&](pugi::xml_node input) {
        const std::string semantic = Attribute(input, "semantic");
        if (semantic == "JOINT") jointInput = inputs;
        if (semantic == "WEIGHT") {
            weightInput = inputs;
            weightValues = GetFloatAccessor(input);
        }
        ++inputs;
    });
    pugi::xml_node vcountElement = weights.child("vcount");
    pugi::xml_node vElement = weights.child("v");
    if (!vcountElement || !vElement) return false;
    std::vector<int32_t> v, vcount;
    ParseIntList(Text(vElement), v);
    ParseIntList(Text(vcountElement), vcount);
    int32_t positions = 0;
    if (!IntAttribute(weights, "count", 0, positions) || positions < 0) return malformed();
    // Positions beyond the list have no influences, as a padding of zeros would say.
    if (vcount.size() > static_cast<size_t>(positions)) vcount.resize(static_cast<size_t>(positions));

    const TDaeAccessor* jointNames = nullptr;
    const TDaeAccessor* inverseBinds = nullptr;
    pugi::xml_node joints = skin.child("joints");
    if (!joints) return malformed();
    ForEachChild(joints, "input", [&](pugi::xml_node input) {
        const std::string semantic = Attribute(input, "semantic");
        if (semantic == "JOINT") jointNames = GetNameAccessor(input);
        if (semantic == "INV_BIND_MATRIX") inverseBinds = GetFloatAccessor(input);
    });
    if (!jointNames) return malformed();
    // A skin without usable bind matrices or weights is passed over without failing the document.
    if (!inverseBinds || !weightValues) return ok;
    // The weight input needs no such test, because weightValues is only set together with it.
    if (jointInput < 0) return malformed();

    // Bind matrices: inverse binds whose joint positions follow the unit, after the bind shape.
    std::vector<TMat4> binds;
    if (!ReadMatrices(binds, *inverseBinds, 1.0f)) return malformed();
    for (TMat4& bind : binds) {
        // The unit applies to the joint's pose and not to its inverse, so the matrix is inverted,
        // scaled and inverted back. For a joint at 100 with a unit of 0.01, a translation of -100
        // becomes 100, then 1, then -1. At unit 1 this is skipped, which also avoids the rounding
        // of two inversions.
        if (m_unit != 1.0f) bind = TranslationScaled(bind.Inverse(), m_unit).Inverse();
        // The bind shape stands on the right, so a vertex goes through it first and through the
        // inverse bind after it.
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
    // With counts 2, 1, 3 and two inputs the starts are 0, 4 and 6, and the list must hold 12
    // values.
    std::vector<size_t> starts(vcount.size());
    size_t next = 0;
    for (size_t j = 0; j < vcount.size(); ++j) {
        if (vcount[j] < 0) return malformed();
        starts[j] = next;
        next += static_cast<size_t>(vcount[j]) * stride;
        // With this check passed, the reads from v in the loop below stay inside the list, as both
        // input numbers are smaller than the stride.
        if (next > v.size()) return malformed();
    }

    auto mesh = std::dynamic_pointer_cast<TMeshImpl>(part.mesh);
    // Finds the list BuildMesh recorded for this mesh; without it vertices cannot be traced back
    // to their positions.
    auto made = mesh ? m_vertexPositions.find(mesh.get()) : m_vertexPositions.end();
    if (made == m_vertexPositions.end()) return malformed();
    const std::vector<int32_t>& vertexPositions = made->second;
    // One record per vertex. Vertices skipped below keep a default record, so the records still
    // line up with the vertices.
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
            // The check above lets -1 through, which the cast stores as 65535.
            influences.push_back({weightValues->GetValue(weight, 0), static_cast<uint16_t>(joint)});
        }
        // The strongest influences come first. Equal weights are ordered by joint, so that the
        // choice of four does not depend on the order in the document.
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
            // Scales the weights kept so that they add up to 1: from 0.5, 0.3, 0.1, 0.05 and 0.05
            // the first four sum to 0.95 and become about 0.526, 0.316, 0.105 and 0.053.
            record.weights[k] = influences[k].weight / sum;
        }
    }

    // The skinned mesh refers to the plain mesh and brings the records, binds and names. They must
    // agree: the records follow the mesh's vertices, and their joint numbers were checked against
    // the names.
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
    // Checking the last element is enough, since the place in the array only grows with the index.
    // A count of 0 gives an empty list and success.
    if (accessor.count > 0 && !accessor.HasElement(accessor.count - 1)) return false;
    matrices.resize(static_cast<size_t>(accessor.count));
    for (int32_t i = 0; i < accessor.count; ++i) {
        TMat4& m = matrices[static_cast<size_t>(i)];
        // Values come row by row, as in ParseMatrix; components after the sixteenth are ignored.
        for (int32_t k = 0; k < 16; ++k) m.At(k / 4, k % 4) = accessor.GetValue(i, k);
        m = TranslationScaled(m, scale);
    }
    return true;
}

// ---- skeletons ----

bool TDaeReader::FindSkeletonRoot(pugi::xml_node node, std::string& root, pugi::xml_node scene) {
    ForEachChild(node, "instance_controller", [&](pugi::xml_node instance) {
        ForEachChild(instance, "skeleton", [&](pugi::xml_node skeleton) {
            const std::string name = Reference(WholeText(skeleton));
            // The first skeleton found becomes the root, and each later one widens it to a node
            // that holds both. If there is no such node with an id, the root found so far stays.
            if (root.empty()) {
                root = name;
            } else {
                std::string common = FindCommonAncestor(scene, name, root);
                if (!common.empty()) root = std::move(common);
            }
        });
    });
    // The same string is passed down, so the result covers the instances of the whole subtree.
    ForEachChild(node, "node", [&](pugi::xml_node child) { FindSkeletonRoot(child, root, scene); });
    return true;
}

std::string TDaeReader::FindCommonAncestor(pugi::xml_node scene, const std::string& a, const std::string& b) {
    if (a == b) return a;
    // The first node of each id in the scene, depth first: the nodes the search meets first.
    std::unordered_map<std::string, pugi::xml_node>& nodes = m_sceneNodes[scene.internal_object()];
    if (nodes.empty()) {
        ForEachNodeBelow(scene, [&](pugi::xml_node node) { nodes.emplace(Attribute(node, "id"), node); });
    }
    const auto first = nodes.find(a);
    const auto second = nodes.find(b);
    if (first == nodes.end() || second == nodes.end()) return std::string();
    // The deepest node holding both (a node holds itself); the nearest of its ancestors with an id names it.
    std::set<const void*> above;
    // Collects the path from the first node up to the scene, which is left out. If "hips" holds
    // "spine" and "leg", the path of "spine" is spine and hips, and climbing from "leg" meets it
    // at hips.
    for (pugi::xml_node node = first->second; node != scene; node = node.parent()) above.insert(node.internal_object());
    pugi::xml_node common = second->second;
    while (common != scene && !above.count(common.internal_object())) common = common.parent();
    for (; common != scene; common = common.parent()) {
        std::string id = Attribute(common, "id");
        if (!id.empty()) return id;
    }
    // The two nodes have only the scene in common, or no shared ancestor with an id; the caller
    // then keeps its root.
    return std::string();
}

bool TDaeReader::GetSkeleton(TSkeletonPtr& skeleton, const std::string& rootId) {
    // Models that share a root share one skeleton object.
    if (auto cached = m_skeletons.find(rootId); cached != m_skeletons.end()) {
        skeleton = cached->second;
        return true;
    }
    if (m_skeletonNodes.empty()) {
        // The first element of each id in document order: the visual scenes and their nodes, depth first.
        ForEachInLibraries(m_root, "library_visual_scenes", "visual_scene", [&](pugi::xml_node scene) {
            // The scene itself can be named as a root, so it is entered along with its nodes, and
            // ahead of them.
            m_skeletonNodes.emplace(Attribute(scene, "id"), scene);
            ForEachNodeBelow(scene, [&](pugi::xml_node node) { m_skeletonNodes.emplace(Attribute(node, "id"), node); });
        });
    }
    const auto found = m_skeletonNodes.find(rootId);
    // An unknown root is not an error: the caller's skeleton stays as it was, and BuildModel
    // passes an empty one.
    if (found == m_skeletonNodes.end()) return true;
    std::vector<TBone> bones;
    const bool ok = AddBone(bones, found->second, -1);
    // The name must be taken before the next statement moves the bones away.
    const TString name = bones.empty() ? TString() : bones.front().GetName();
    skeleton = std::make_shared<TSkeleton>(name, std::move(bones));
    // Stored even when a bone's matrix was faulty, so a later request gets the same skeleton but
    // reports success.
    m_skeletons[rootId] = skeleton;
    return ok;
}

bool TDaeReader::AddBone(std::vector<TBone>& bones, pugi::xml_node node, int32_t parent) {
    bool ok = true;
    TMat4 local;
    // Without a matrix element the bone keeps the default transform. Only the first one is read,
    // with its translation in the scaled unit.
    if (pugi::xml_node matrix = node.child("matrix")) ok = ParseMatrix(Text(matrix), m_unit, local);
    const std::string id = Attribute(node, "id");
    // A node without an id ends its branch of the skeleton.
    if (id.empty()) return ok;
    for (const char* transform : {"translate", "rotate", "scale", "lookat", "skew"}) {
        ForEachChild(node, transform, [&](pugi::xml_node) { LeftOut(ELeftOut::kBoneTransform); });
    }
    const std::string sid = Attribute(node, "sid");
    // The bone is appended before its children, so a parent's index is smaller than that of its
    // children. The index is passed on and not a reference, which would not survive the vector
    // growing.
    const int32_t index = static_cast<int32_t>(bones.size());
    bones.emplace_back(TString(sid.empty() ? "NOT_A_BONE" : sid.c_str()), TString(id.c_str()), parent, local);
    ForEachChild(node, "node", [&](pugi::xml_node child) { ok = AddBone(bones, child, index) && ok; });
    return ok;
}

// ---- animations ----

bool TDaeReader::ReadAnimations() {
    bool ok = true;
    ForEachChild(m_root, "library_animations",
                 [&](pugi::xml_node library) { ok = ReadAnimationLibrary(library) && ok; });
    return ok;
}

bool TDaeReader::ReadAnimationLibrary(pugi::xml_node library) {
    // The animations of one library are merged into a single one, which lasts as long as its
    // longest channel. A library without a usable channel adds nothing.
    std::vector<TAnimationChannel> channels;
    float length = 0.0f;
    bool ok = true;
    ForEachChild(library, "animation",
                 [&](pugi::xml_node animation) { ok = ReadAnimation(animation, channels, length) && ok; });
    if (!channels.empty()) {
        m_out->animations.PushBack(std::make_shared<TSkeletalAnimation>("animation", std::move(channels), length));
    }
    return ok;
}

bool TDaeReader::ReadAnimation(pugi::xml_node animation, std::vector<TAnimationChannel>& channels,
                               float& length) {
    bool ok = true;
    // The sources go into the reader's common table, so an input can also use one that was read
    // earlier elsewhere.
    ForEachChild(animation, "source", [&](pugi::xml_node source) { ok = m_sources.ReadSource(source) && ok; });
    LeftOut(ELeftOut::kNestedAnimation, CountNestedAnimations(animation));
    // The first sampler of each id.
    std::unordered_map<std::string, pugi::xml_node> samplers;
    ForEachChild(animation, "sampler",
                 [&](pugi::xml_node sampler) { samplers.emplace(Attribute(sampler, "id"), sampler); });
    ForEachChild(animation, "channel", [&](pugi::xml_node channel) {
        const std::string samplerId = ReferenceAttribute(channel, "source");
        const std::string target = Attribute(channel, "target");
        // The target "hip/transform" is split at position 3, which makes "hip" the node id;
        // "hip/matrix(0)(3)" is refused below because of its bracket.
        size_t at = target.find("/transform");
        if (at == std::string::npos) at = target.find("/matrix");
        const auto found = samplers.find(samplerId);
        const TDaeAccessor* times = nullptr;
        const TDaeAccessor* values = nullptr;
        if (found != samplers.end()) {
            ForEachChild(found->second, "input", [&](pugi::xml_node input) {
                const std::string semantic = Attribute(input, "semantic");
                if (semantic == "INPUT") times = GetFloatAccessor(input);
                if (semantic == "OUTPUT") values = GetFloatAccessor(input);
            });
        }
        // Only whole-matrix targets ("(0)(3)" names an element of the matrix) with times and values.
        if (at == std::string::npos || target.find('(', at) != std::string::npos || !times || !values ||
            times->count <= 0) {
            LeftOut(ELeftOut::kChannel);
            return;
        }
        // The times set the number of keys. Matrices beyond it are ignored, while fewer are an
        // error.
        const int32_t keys = times->count;
        std::vector<TMat4> matrices;
        if (!times->HasElement(keys - 1) || !ReadMatrices(matrices, *values, m_unit) ||
            matrices.size() < static_cast<size_t>(keys)) {
            ok = false;
            return;
        }
        // The time of the last key is taken as the channel's end, so keys are expected in
        // ascending order.
        length = std::max(length, times->GetValue(keys - 1, 0));

        TAnimationChannel made;
        made.nodeId = TString(target.substr(0, at).c_str());
        made.rotations.reserve(static_cast<size_t>(keys));
        made.translations.reserve(static_cast<size_t>(keys));
        made.scales.reserve(static_cast<size_t>(keys));
        for (int32_t i = 0; i < keys; ++i) {
            TMat4 m = matrices[static_cast<size_t>(i)];
            // The translation is taken out and cleared first, so that the matrix left for the
            // quaternion holds rotation and scale only.
            made.translations.emplace_back(m.At(0, 3), m.At(1, 3), m.At(2, 3));
            m.At(0, 3) = m.At(1, 3) = m.At(2, 3) = 0.0f;
            TVec3 scale;
            for (int c = 0; c < 3; ++c) {
                // The length of a column is the scale along that axis: the column (0, 2, 0) gives
                // 2 and is divided down to (0, 1, 0).
                scale[c] = TVec3(m.At(0, c), m.At(1, c), m.At(2, c)).Length();
                // A column of zeros stays as it is, as dividing by its length would give values
                // that are no numbers.
                if (scale[c] == 0.0f) continue;
                for (int r = 0; r < 3; ++r) m.At(r, c) /= scale[c];
            }
            made.scales.push_back(scale);
            // MatrixToQuat gets the matrix with its scale divided out; normalising the result
            // evens out rounding.
            made.rotations.push_back(MatrixToQuat(m).Normalize());
        }
        channels.push_back(std::move(made));
    });
    return ok;
}

// ---- visual scenes ----

bool TDaeReader::ReadVisualScenes() {
    bool ok = true;
    // The scenes are read in full before any model is built, as an instance refers to its scene by
    // id.
    ForEachInLibraries(m_root, "library_visual_scenes", "visual_scene",
                       [&](pugi::xml_node scene) { ok = ReadVisualScene(scene) && ok; });
    ForEachChild(m_root, "scene", [&](pugi::xml_node scene) {
        pugi::xml_node instance = scene.child("instance_visual_scene");
        if (!instance) return;
        const std::string id = ReferenceAttribute(instance, "url");
        auto parts = m_sceneParts.find(id);
        // Only scenes that the document instances become models, and one without any mesh part
        // makes no empty model.
        if (parts != m_sceneParts.end() && !parts->second.empty()) ok = BuildModel(id) && ok;
    });
    return ok;
}

bool TDaeReader::ReadVisualScene(pugi::xml_node scene) {
    std::string root;
    // This pass must finish before the nodes are read: the parts are stamped with the root, and a
    // later node can still move it further up.
    ForEachChild(scene, "node", [&](pugi::xml_node node) { FindSkeletonRoot(node, root, scene); });
    const std::string id = Attribute(scene, "id");
    bool ok = true;
    ForEachChild(scene, "node", [&](pugi::xml_node node) { ok = ReadNode(node, id, root) && ok; });
    return ok;
}

bool TDaeReader::ReadNode(pugi::xml_node node, const std::string& sceneId, const std::string& skeletonRoot) {
    // The recursion adds to this same list, so the parts of nested nodes end up in one list per
    // scene.
    std::vector<TDaePart>& parts = m_sceneParts[sceneId];
    const std::string nodeId = Attribute(node, "id");
    ForEachChild(node, "instance_controller", [&](pugi::xml_node instance) {
        ReadInstance(nodeId, instance, skeletonRoot, parts);
    });
    // The empty root makes ReadInstance look the url up among geometries instead of controllers.
    ForEachChild(node, "instance_geometry",
                 [&](pugi::xml_node instance) { ReadInstance(nodeId, instance, std::string(), parts); });
    ForEachChild(node, "instance_node", [&](pugi::xml_node) { LeftOut(ELeftOut::kInstanceNode); });
    bool ok = true;
    ForEachChild(node, "node", [&](pugi::xml_node child) { ok = ReadNode(child, sceneId, skeletonRoot) && ok; });
    return ok;
}

bool TDaeReader::ReadInstance(const std::string& nodeId, pugi::xml_node instance,
                              const std::string& skeletonRoot, std::vector<TDaePart>& parts) {
    const std::string url = ReferenceAttribute(instance, "url");
    // The list already holds parts of earlier instances; only those added from here on belong to
    // this one.
    const size_t first = parts.size();
    if (!skeletonRoot.empty()) {
        GetControllerParts(parts, url, skeletonRoot);
    } else {
        GetGeometryParts(parts, url);
    }
    pugi::xml_node binding = instance.child("bind_material");
    pugi::xml_node common = binding.child("technique_common");
    for (size_t i = first; i < parts.size(); ++i) {
        TDaePart& part = parts[i];
        part.nodeId = nodeId;
        if (!common) continue;
        for (pugi::xml_node material = common.child("instance_material"); material;
             material = material.next_sibling("instance_material")) {
            // The group's material is a symbol that the instance binds to a material id. Leaving
            // the loop at the first match keeps the new id from being compared as a symbol again.
            // Without a binding the symbol stays and is looked up as an id.
            if (Attribute(material, "symbol") == part.material) {
                part.material = ReferenceAttribute(material, "target");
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
        // The first skinned part decides the root for the model; rigid parts have none and are
        // kept in any case.
        if (!part.skeletonRoot.empty()) skeletonRoot = part.skeletonRoot;
        TModel::TModelMeshData data;
        data.mesh = part.mesh;
        // Stays empty when no effect belongs to the material; the part is still added, and only
        // counted.
        ok = GetMaterialEffect(data.effect, part.material) && ok;
        if (!data.effect) LeftOut(ELeftOut::kNoEffect);
        data.nodeId = TString(part.nodeId.c_str());
        data.partFlag = true;
        meshes.PushBack(data);
    }
    TSkeletonPtr skeleton;
    // A model of rigid parts only gets a null skeleton.
    if (!skeletonRoot.empty()) ok = GetSkeleton(skeleton, skeletonRoot) && ok;
    m_out->models.PushBack(std::make_shared<TSkinnedModel>(TString(sceneId.c_str()), skeleton, meshes, TMat4()));
    return ok;
}

void TDaeReader::LeftOut(ELeftOut kind, size_t count) {
    // Nothing is logged here, so a document with a thousand such elements gives one line; a count
    // of 0 changes nothing.
    m_leftOut[static_cast<size_t>(kind)] += count;
}

void TDaeReader::LogLeftOut() const {
    // What the model lacks and why: the reader builds only the subset it knows. In the order of ELeftOut.
    static const char* const kLines[] = {
        "%d <polylist> element(s) left out: polygon lists are not read; triangulate the geometry when exporting",
        "%d <polygons> element(s) left out: polygons are not read; triangulate the geometry when exporting",
        "%d <morph> controller(s) left out: morph controllers are not read",
        "%d <instance_node> element(s) left out: instanced nodes are not read",
        "%d bone transform(s) left out (<translate>, <rotate>, <scale>, <lookat>, <skew>): bones take their rest "
        "pose from <matrix> alone; export node transforms as matrices",
        "%d nested <animation> element(s) left out: only the animations directly inside <library_animations> are "
        "read",
        "%d animation <channel> element(s) left out: only channels of a whole node matrix (\"node/transform\" or "
        "\"node/matrix\") whose sampler has INPUT and OUTPUT are read; export animations as baked matrices",
        "%d <camera> element(s) left out: cameras are not read",
        "%d <light> element(s) left out: lights are not read; models show their emissive colour and texture",
        "%d model part(s) without an effect: kept, but they show nothing, as no material of the document gives them "
        "a profile_COMMON effect",
    };
    // The lines are picked by the number of the kind, so a new kind needs a line at the same
    // place; this catches a missing one but not a wrong order.
    static_assert(std::size(kLines) == static_cast<size_t>(ELeftOut::kKinds));
    for (size_t kind = 0; kind < std::size(kLines); ++kind) {
        if (m_leftOut[kind] == 0) continue;
        Log(FormatString("Collada document %s: ", m_containerName) + FormatString(kLines[kind], m_leftOut[kind]));
    }
}

bool ParseDaeText(char* text, size_t length, pugi::xml_document& document, std::string& error) {
    // The engine's XML documents end at their first zero byte.
    const size_t used = text ? strnlen(text, length) : 0;
    // Text that starts with a zero byte counts as empty, like null or a length of 0. The document
    // is reset so that it holds nothing from an earlier parse.
    if (used == 0) {
        document.reset();
        error = "the document is empty";
        return false;
    }
    // Comments and processing instructions become nodes, so Text can meet one as a first child.
    // White space alone between elements makes no node, as the option for it is not set, and line
    // breaks inside attribute values are kept, which is why IsSpace accepts them.
    constexpr unsigned kOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_comments |
                                  pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;
    // Parsing in place changes the buffer and leaves the document pointing into it, so the caller
    // must keep the text alive and untouched as long as the document is used.
    const pugi::xml_parse_result result = document.load_buffer_inplace(text, used, kOptions, pugi::encoding_utf8);
    if (result) return true;
    error = std::string(result.description()) + " at byte " + std::to_string(result.offset);
    return false;
}

bool ReadColladaDocument(const pugi::xml_node& root, const TString& baseName, const TString& textureFolder,
                         TContainerContents& out) {
    // The reader's tables last for this call only; what is handed out lives on through the shared
    // pointers in the container contents.
    TDaeReader reader;
    return reader.Read(baseName, root, textureFolder, out);
}

}  // namespace QN50

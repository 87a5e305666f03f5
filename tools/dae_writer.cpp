// SPDX-License-Identifier: MIT
#include "tools/dae_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace QN50::tools {

namespace {

// Builds a COLLADA text in memory for a waved ground cut into tiles. WriteGridDocument checks the
// options, then appends the document's libraries one after another to a single TText. Geometry and
// Controller first gather their number lists in TTexts of their own, and FloatSource wraps a
// finished list in its source element. Ids tie the parts together: the controllers and nodes refer
// to "tile" and "skin" plus the tile's number, so a changed id must change in its references too.
// Controller also relies on the vertex order Geometry writes, row by row with size + 1 vertices to
// a row.
class TText {
public:
    TText& operator<<(const std::string& text) {
        m_text += text;
        return *this;
    }
    TText& operator<<(const char* text) {
        m_text += text;
        return *this;
    }
    TText& operator<<(int64_t value) {
        // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of
        // room. It writes no terminator, which is why the append is bounded by the returned end.
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
        m_text.append(buffer, end);
        return *this;
    }
    TText& operator<<(int32_t value) { return *this << static_cast<int64_t>(value); }
    // Four decimals, then a space: the lists' separator.
    void Number(float value) {
        // In fixed notation the length grows with the value: 32 characters hold a sign, 26 digits,
        // the point and four decimals. The largest coordinate of a permitted grid is 4096 x 255 x
        // 0.1, written as 104448.0000.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4).ptr;
        m_text.append(buffer, end);
        m_text += ' ';
    }
    // Moves the text out, so it has to be the last use of the object.
    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
};

// `values` counts single numbers, not tuples: 32 values at stride 16 are announced as 2 matrices
// by the accessor. `params` must end with a null pointer, and `numbers` must really hold `values`
// entries, as nothing here counts them.
void FloatSource(TText& out, const std::string& id, int64_t values, int32_t stride, const char* const* params,
                 const char* type, const std::string& numbers) {
    out << "        <source id=\"" << id << "\">\n          <float_array id=\"" << id << "-array\" count=\"" << values
        << "\">" << numbers << "</float_array>\n          <technique_common>\n            <accessor source=\"#" << id
        << "-array\" count=\"" << values / stride << "\" stride=\"" << stride << "\">\n";
    for (const char* const* param = params; *param; ++param) {
        out << "              <param name=\"" << *param << "\" type=\"" << type << "\"/>\n";
    }
    out << "            </accessor>\n          </technique_common>\n        </source>\n";
}

// The distance between neighbouring vertices along both x and z. The normals and the joint depth
// are derived from it too, so they follow when it changes.
constexpr float kSpacing = 0.1f;

// Takes vertex numbers, with x counted across the whole ground and not within a tile. It is
// defined beyond the grid as well, so the normals at the border can ask for column -1 without a
// special case.
float Height(int32_t x, int32_t z) {
    return 0.05f * std::sin(static_cast<float>(x) * 0.2f) * std::cos(static_cast<float>(z) * 0.2f);
}

// The triangles of a tile's group: all of them unless the options take fewer.
int64_t TileTriangles(const TDaeGridOptions& options) {
    const int64_t all = static_cast<int64_t>(options.size) * options.size * 2;
    // A request above the tile's total is cut to it: a tile of size 2 has 8 triangles, so asking
    // for 20 gives 8.
    return options.triangles > 0 ? std::min<int64_t>(options.triangles, all) : all;
}

void Geometry(TText& out, int32_t tile, const TDaeGridOptions& options) {
    const int32_t size = options.size;
    // A side has one vertex more than it has quads: size 2 gives 3 x 3 = 9 vertices.
    const int32_t side = size + 1;
    const int64_t count = static_cast<int64_t>(side) * side;
    const int64_t triangles = TileTriangles(options);
    TText positions, normals, uvs, indices;
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            // The last column of one tile and the first of the next get the same x, since tile *
            // size + size equals (tile + 1) * size. Both tiles store these vertices, with equal
            // positions and normals, so the surface shows no step or crease between them.
            const int32_t x = tile * size + i;
            positions.Number(static_cast<float>(x) * kSpacing);
            positions.Number(Height(x, j));
            positions.Number(static_cast<float>(j) * kSpacing);
            // Central differences: the slopes are measured over two spacings, so the unscaled
            // normal is (-dx, 2 * kSpacing, -dz). Its middle part is never zero, which keeps the
            // length above zero for the divisions below.
            const float dx = Height(x + 1, j) - Height(x - 1, j);
            const float dz = Height(x, j + 1) - Height(x, j - 1);
            const float length = std::sqrt(dx * dx + 4 * kSpacing * kSpacing + dz * dz);
            normals.Number(-dx / length);
            normals.Number(2 * kSpacing / length);
            normals.Number(-dz / length);
            // Texture coordinates run from 0 to 1 within a tile and start again in the next. With
            // corner coordinates the list is filled in the triangle loop instead, because it then
            // needs one entry per triangle corner.
            if (!options.cornerTexCoords) {
                uvs.Number(static_cast<float>(i) / static_cast<float>(size));
                uvs.Number(static_cast<float>(j) / static_cast<float>(size));
            }
        }
    }
    int64_t corners = 0;
    for (int64_t triangle = 0; triangle < triangles; ++triangle) {
        // Two successive triangles share a quad, and quads are numbered row by row. An odd
        // triangle limit therefore ends on half a quad.
        const int64_t quad = triangle / 2;
        // Rows of vertices are `side` long while rows of quads are `size` long, so the row has to
        // be multiplied by `side`. With size 2, quad 3 is row 1, column 1: a = 1 * 3 + 1 = 4, b =
        // 5, c = 7, d = 8.
        const int64_t a = quad / size * side + quad % size, b = a + 1, c = a + side, d = c + 1;
        // Both triangles run counter-clockwise seen from above, so their faces point up like the
        // normals. Swapping two corners would turn a face over.
        const int64_t made[2][3] = {{a, c, b}, {b, c, d}};
        for (int64_t corner : made[triangle % 2]) {
            if (options.cornerTexCoords) {
                // Each corner its own texture coordinate, of the value its position has.
                uvs.Number(static_cast<float>(corner % side) / static_cast<float>(size));
                uvs.Number(static_cast<float>(corner / side) / static_cast<float>(size));
                // The three numbers match the input offsets 0, 1 and 2 declared below. Position
                // and normal share the vertex number, while the texture coordinate takes the
                // running count, which must advance once per pair written to `uvs`.
                indices << corner << " " << corner << " " << corners++ << " ";
            } else {
                indices << corner << " " << corner << " " << corner << " ";
            }
        }
    }
    static const char* const kXyz[] = {"X", "Y", "Z", nullptr};
    static const char* const kSt[] = {"S", "T", nullptr};
    const std::string id = "tile" + std::to_string(tile);
    out << "    <geometry id=\"" << id << "\" name=\"" << id << "\">\n      <mesh>\n";
    FloatSource(out, id + "-positions", count * 3, 3, kXyz, "float", positions.Take());
    FloatSource(out, id + "-normals", count * 3, 3, kXyz, "float", normals.Take());
    // In corner mode the list has a pair for each corner written, not for each vertex. A full tile
    // of size 128 has 98304 corners, so 196608 values.
    FloatSource(out, id + "-uv", (options.cornerTexCoords ? corners : count) * 2, 2, kSt, "float", uvs.Take());
    out << "        <vertices id=\"" << id << "-vertices\">\n          <input semantic=\"POSITION\" source=\"#" << id
        << "-positions\"/>\n        </vertices>\n        <triangles material=\"ground\" count=\"" << triangles
        << "\">\n          <input semantic=\"VERTEX\" source=\"#" << id
        << "-vertices\" offset=\"0\"/>\n          <input semantic=\"NORMAL\" source=\"#" << id
        << "-normals\" offset=\"1\"/>\n          <input semantic=\"TEXCOORD\" source=\"#" << id
        << "-uv\" offset=\"2\" set=\"0\"/>\n          <p>" << indices.Take()
        << "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n";
}

// The second joint stands half a tile deep; rows blend from the first joint to the second.
float JointDepth(int32_t size) {
    // For size 128 this is 128 * 0.1 * 0.5 = 6.4. Controller uses it negated in the bind matrix
    // and the scene uses it as the joint's offset; the two must agree, or the skin would be
    // displaced at rest.
    return static_cast<float>(size) * kSpacing * 0.5f;
}

void Controller(TText& out, int32_t tile, int32_t size) {
    const int32_t side = size + 1;
    const int64_t count = static_cast<int64_t>(side) * side;
    const std::string id = "skin" + std::to_string(tile);
    TText binds, weights, vcount, v;
    // The inverse bind matrices in the order J0, J1: the first is the identity, the second moves
    // the joint back to the origin along z. They are written row by row, which puts the
    // translation in the fourth column.
    for (float depth : {0.0f, -JointDepth(size)}) {
        for (float value : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, depth, 0.0f, 0.0f,
                            0.0f, 1.0f}) {
            binds.Number(value);
        }
    }
    for (int64_t k = 0; k < count; ++k) {
        // k / side is the vertex's row, so the weight is constant along a row, 0 in the first and
        // 1 in the last. With size 4, row 1 gets 0.75 for J0 and 0.25 for J1; the pair adds up to
        // 1.
        const float second = static_cast<float>(k / side) / static_cast<float>(size);
        weights.Number(1.0f - second);
        weights.Number(second);
        vcount << "2 ";
        // Pairs of joint number and weight index. The weights were appended two per vertex, so
        // vertex 3 reads "0 6 1 7".
        v << "0 " << 2 * k << " 1 " << 2 * k + 1 << " ";
    }
    static const char* const kTransform[] = {"TRANSFORM", nullptr};
    static const char* const kWeight[] = {"WEIGHT", nullptr};
    out << "    <controller id=\"" << id << "\">\n      <skin source=\"#tile" << tile
        << "\">\n        <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>\n"
        << "        <source id=\"" << id << "-joints\">\n          <Name_array id=\"" << id
        << "-joints-array\" count=\"2\">J0 J1</Name_array>\n          <technique_common>\n            <accessor "
           "source=\"#"
        << id << "-joints-array\" count=\"2\" stride=\"1\">\n              <param name=\"JOINT\" type=\"name\"/>\n"
        << "            </accessor>\n          </technique_common>\n        </source>\n";
    FloatSource(out, id + "-binds", 32, 16, kTransform, "float4x4", binds.Take());
    FloatSource(out, id + "-weights", count * 2, 1, kWeight, "float", weights.Take());
    out << "        <joints>\n          <input semantic=\"JOINT\" source=\"#" << id
        << "-joints\"/>\n          <input semantic=\"INV_BIND_MATRIX\" source=\"#" << id
        << "-binds\"/>\n        </joints>\n        <vertex_weights count=\"" << count
        << "\">\n          <input semantic=\"JOINT\" source=\"#" << id
        << "-joints\" offset=\"0\"/>\n          <input semantic=\"WEIGHT\" source=\"#" << id
        << "-weights\" offset=\"1\"/>\n          <vcount>" << vcount.Take() << "</vcount>\n          <v>" << v.Take()
        << "</v>\n        </vertex_weights>\n      </skin>\n    </controller>\n";
}

// A rotation about x by `angle` in radians with a translation of `depth` along z, row by row. At
// angle 0 it undoes the bind matrix of the same depth. The text ends in a space, so results can be
// joined directly.
std::string Matrix(float angle, float depth) {
    TText text;
    const float c = std::cos(angle), s = std::sin(angle);
    for (float value : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, 0.0f, s, c, depth, 0.0f, 0.0f, 0.0f, 1.0f}) {
        text.Number(value);
    }
    return text.Take();
}

}  // namespace

std::string WriteGridDocument(const TDaeGridOptions& options) {
    // A size of at least 1 also protects the divisions by size further on. At 255 quads a side a
    // tile has 256 x 256 = 65536 vertices, the most that 16-bit indices can tell apart.
    if (options.tiles < 1 || options.tiles > 4096 || options.size < 1 || options.size > 255 ||
        options.triangles < 0) {
        return std::string();
    }
    TText out;
    // The dates are constants, so equal options give equal text.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "  <asset>\n    <created>2026-01-01T00:00:00</created>\n    <modified>2026-01-01T00:00:00</modified>\n"
           "    <unit name=\"meter\" meter=\"1\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n"
           "  <library_geometries>\n";
    for (int32_t tile = 0; tile < options.tiles; ++tile) Geometry(out, tile, options);
    out << "  </library_geometries>\n";
    if (options.material) {
        out << "  <library_effects>\n    <effect id=\"ground-effect\">\n      <profile_COMMON>\n"
               "        <technique sid=\"common\">\n          <constant>\n"
               "            <emission><color>1 1 1 1</color></emission>\n          </constant>\n"
               "        </technique>\n      </profile_COMMON>\n    </effect>\n  </library_effects>\n"
               "  <library_materials>\n    <material id=\"ground-material\">\n"
               "      <instance_effect url=\"#ground-effect\"/>\n    </material>\n  </library_materials>\n";
    }
    if (options.skinned) {
        out << "  <library_controllers>\n";
        for (int32_t tile = 0; tile < options.tiles; ++tile) Controller(out, tile, options.size);
        out << "  </library_controllers>\n";
    }
    out << "  <library_visual_scenes>\n    <visual_scene id=\"Ground\" name=\"Ground\">\n";
    const float depth = JointDepth(options.size);
    if (options.skinned) {
        // The sids J0 and J1 are the names listed in the skin's joint array, and the id "root" is
        // where the skeleton reference of the tiles' nodes starts. The second joint is nested, so
        // its matrix is relative to the first.
        out << "      <node id=\"root\" sid=\"J0\" name=\"root\" type=\"JOINT\">\n        <matrix>" << Matrix(0, 0)
            << "</matrix>\n        <node id=\"joint1\" sid=\"J1\" name=\"joint1\" type=\"JOINT\">\n          <matrix>"
            << Matrix(0, depth) << "</matrix>\n        </node>\n      </node>\n";
    }
    for (int32_t tile = 0; tile < options.tiles; ++tile) {
        out << "      <node id=\"ground" << tile << "\" name=\"ground" << tile << "\">\n";
        // The symbol "ground" is the material name on the triangles. Geometry writes that name in
        // either case; without a material nothing binds it.
        const std::string binding =
            options.material ? "          <bind_material>\n            <technique_common>\n"
                               "              <instance_material symbol=\"ground\" target=\"#ground-material\"/>\n"
                               "            </technique_common>\n          </bind_material>\n"
                             : "";
        if (options.skinned) {
            out << "        <instance_controller url=\"#skin" << tile << "\">\n          <skeleton>#root</skeleton>\n"
                << binding << "        </instance_controller>\n";
        } else if (binding.empty()) {
            out << "        <instance_geometry url=\"#tile" << tile << "\"/>\n";
        } else {
            out << "        <instance_geometry url=\"#tile" << tile << "\">\n" << binding
                << "        </instance_geometry>\n";
        }
        out << "      </node>\n";
    }
    out << "    </visual_scene>\n  </library_visual_scenes>\n";
    if (options.skinned) {
        out << "  <library_animations>\n    <animation id=\"lift\">\n";
        static const char* const kTime[] = {"TIME", nullptr};
        static const char* const kTransform[] = {"TRANSFORM", nullptr};
        FloatSource(out, "lift-times", 3, 1, kTime, "float", "0 1 2");
        // Three keys of 16 numbers make the 48 values: rest pose at time 0, a turn of 0.3 radians
        // at 1, and rest again at 2. The depth is repeated in each key because a key replaces the
        // whole matrix.
        FloatSource(out, "lift-matrices", 48, 16, kTransform, "float4x4",
                    Matrix(0, depth) + Matrix(0.3f, depth) + Matrix(0, depth));
        out << "      <sampler id=\"lift-sampler\">\n        <input semantic=\"INPUT\" source=\"#lift-times\"/>\n"
               "        <input semantic=\"OUTPUT\" source=\"#lift-matrices\"/>\n      </sampler>\n"
               "      <channel source=\"#lift-sampler\" target=\"joint1/transform\"/>\n"
               "    </animation>\n  </library_animations>\n";
    }
    out << "  <scene>\n    <instance_visual_scene url=\"#Ground\"/>\n  </scene>\n</COLLADA>\n";
    return out.Take();
}

}  // namespace QN50::tools

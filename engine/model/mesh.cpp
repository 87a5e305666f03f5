// SPDX-License-Identifier: MIT
#include "engine/model/mesh.h"

#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/model/p3d_convert.h"
#include "engine/render/proto/mesh.pb.h"
#include "engine/render/renderer.h"

namespace QN50 {

// Holds the static mesh: its vertices and indices, their drawing, and their conversion to and from
// model-file messages. CreateMeshFromP3d checks a message, converts its vertices into one of two
// layouts and passes them to the matching TMeshImpl constructor, which takes over the arrays. Draw
// and SaveToP3d later tell the layout by which vertex array is filled, as a constructor fills at
// most one. Meshes start in the loaded state, so Load only reports it.
TMesh::TMesh(const TString& name) : m_name(name) {
    SetState(kLoaded);
}

void TMesh::SaveToP3d(QnProtoBuf::Mesh&) const {}

// ---- TMeshImpl ----

TMeshImpl::TMeshImpl(const TString& name, std::vector<TNormalVertex> vertices, std::vector<uint16_t> indices,
                     int32_t primitiveType)
    : TMesh(name),
      m_primitiveType(primitiveType),
      m_normalVertices(std::move(vertices)),
      m_indices(std::move(indices)),
      m_vertexCount(static_cast<int32_t>(m_normalVertices.size())) {
    // The arrays have been moved into the members by now and the parameters are empty, so the work
    // must go through the members; the generated normals land in the stored vertices.
    GenerateNormals(m_normalVertices.data(), m_vertexCount, m_indices.data(),
                    static_cast<int32_t>(m_indices.size()), m_primitiveType);
}

TMeshImpl::TMeshImpl(const TString& name, std::vector<TColorVertex> vertices, std::vector<uint16_t> indices,
                     int32_t primitiveType)
    : TMesh(name),
      m_primitiveType(primitiveType),
      m_colorVertices(std::move(vertices)),
      m_indices(std::move(indices)),
      m_vertexCount(static_cast<int32_t>(m_colorVertices.size())) {}

bool TMeshImpl::Load() {
    return GetState() == kLoaded;
}

void TMeshImpl::Draw() {
    TRenderer* renderer = TRenderer::Get();
    // A mesh without vertices has both arrays empty and would otherwise reach the colour branch
    // with nothing to draw.
    if (!renderer || m_indices.empty() || m_vertexCount == 0) return;
    TVertexSet set;
    if (!m_normalVertices.empty()) {
        set.InitNormalVertices(m_normalVertices.data(), m_vertexCount);
    } else {
        set.InitColorVertices(m_colorVertices.data(), m_vertexCount);
    }
    renderer->DrawIndexedVertices(m_primitiveType, set, m_indices.data(), static_cast<int32_t>(m_indices.size()));
}

void TMeshImpl::SaveToP3d(QnProtoBuf::Mesh& message) const {
    message.set_name(GetName().CStr());
    message.set_primitive_type(static_cast<QnProtoBuf::PrimitiveType>(PrimitiveTypeToP3d(m_primitiveType)));
    // Indices are written as stored. At most one of the two vertex loops below does anything, so
    // vertices keep their positions and the indices still address the right ones.
    for (uint16_t index : m_indices) message.add_indices(index);
    for (const TNormalVertex& vertex : m_normalVertices) NormalVertexToP3d(vertex, *message.add_vertices());
    for (const TColorVertex& vertex : m_colorVertices) ColorVertexToP3d(vertex, *message.add_vertices());
    // A mesh without vertices is marked as colour layout; CreateMeshFromP3d returns null for such
    // a message whichever type it bears.
    message.set_vertex_type(m_normalVertices.empty() ? QnProtoBuf::VERTEX_COLOR_UV : QnProtoBuf::VERTEX_NORMAL_UV);
}

// Works in place in three passes: mark the vertices that bring a normal, add each triangle's cross
// product to the unmarked corners, then scale the sums to unit length. Point and line types have
// no faces and are left alone.
void TMeshImpl::GenerateNormals(TNormalVertex* vertices, int32_t count, const uint16_t* indices,
                                int32_t indexCount, int32_t primitiveType) {
    if (primitiveType != TRenderer::kTriangleList && primitiveType != TRenderer::kTriangleStrip &&
        primitiveType != TRenderer::kTriangleFan) {
        return;
    }
    std::vector<bool> own(static_cast<size_t>(count));
    bool allOwn = true;
    for (int32_t i = 0; i < count; ++i) {
        // Must be recorded before any summing: the sums are built in the normal field itself, so a
        // vertex would look like it had its own normal after its first face.
        own[i] = vertices[i].normal != kVec3Zero;
        allOwn = allOwn && own[i];
    }
    if (allOwn) return;

    const auto addFace = [&](uint16_t a, uint16_t b, uint16_t c) {
        // An index outside the vertices drops the whole triangle. The constructors do not check
        // indices, so this keeps the accesses below within the array.
        if (a >= count || b >= count || c >= count) return;
        const TVec3& pa = vertices[a].position;
        // The cross product is as long as twice the triangle's area, which gives the weighting
        // without a separate factor. Corners (0,0,0), (2,0,0), (0,2,0) give (0,0,4) for an area of
        // 2. A triangle that repeats a corner gives zero and adds nothing.
        const TVec3 face = Cross(vertices[b].position - pa, vertices[c].position - pa);
        for (uint16_t corner : {a, b, c}) {
            if (!own[corner]) vertices[corner].normal += face;
        }
    };
    // Six indices make two triangles in a list (k = 0, 3) but four in a strip or fan (k = 0 to 3).
    const int32_t step = primitiveType == TRenderer::kTriangleList ? 3 : 1;
    // Leftover indices that do not fill a triangle are ignored: a list of 7 stops after k = 3.
    for (int32_t k = 0; k + 2 < indexCount; k += step) {
        if (primitiveType == TRenderer::kTriangleFan) {
            // Every fan triangle shares the first index: 0,1,2, then 0,2,3, and so on.
            addFace(indices[0], indices[k + 1], indices[k + 2]);
        } else if (primitiveType == TRenderer::kTriangleStrip && (k & 1) != 0) {
            // Positions 0 to 3 give triangles 0,1,2 and 2,1,3. Without the swap, neighbouring
            // faces of a flat strip would point opposite ways and cancel in the sums.
            addFace(indices[k + 1], indices[k], indices[k + 2]);  // every second strip triangle turns
        } else {
            addFace(indices[k], indices[k + 1], indices[k + 2]);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        // Sums of (0,0,4) and (0,3,0) become (0,0.6,0.8). A vertex in no triangle, or whose faces
        // cancel out, has no direction to scale and keeps its zero normal.
        if (!own[i] && vertices[i].normal != kVec3Zero) vertices[i].normal.Normalize();
    }
}

// ---- model files ----

TNormalVertex NormalVertexFromP3d(const QnProtoBuf::Vertex& message) {
    TNormalVertex vertex;
    FromP3d(message.position(), vertex.position);
    FromP3d(message.normal(), vertex.normal);
    TVec2 uv;
    FromP3d(message.uv(), uv);
    vertex.u = uv.x;
    vertex.v = uv.y;
    return vertex;
}

TColorVertex ColorVertexFromP3d(const QnProtoBuf::Vertex& message) {
    TColorVertex vertex;
    FromP3d(message.position(), vertex.position);
    // The vertex stores the colour as a bare value, so it passes through TColor32 here and again
    // on the way back in ColorVertexToP3d.
    TColor32 color;
    FromP3d(message.color(), color);
    vertex.color = color.value;
    TVec2 uv;
    FromP3d(message.uv(), uv);
    vertex.u = uv.x;
    vertex.v = uv.y;
    return vertex;
}

void NormalVertexToP3d(const TNormalVertex& vertex, QnProtoBuf::Vertex& out) {
    ToP3d(vertex.position, *out.mutable_position());
    ToP3d(vertex.normal, *out.mutable_normal());
    ToP3d(TVec2(vertex.u, vertex.v), *out.mutable_uv());
}

void ColorVertexToP3d(const TColorVertex& vertex, QnProtoBuf::Vertex& out) {
    ToP3d(vertex.position, *out.mutable_position());
    ToP3d(TColor32(vertex.color), *out.mutable_color());
    ToP3d(TVec2(vertex.u, vertex.v), *out.mutable_uv());
}

std::shared_ptr<TMeshImpl> CreateMeshFromP3d(const TString& baseName, const QnProtoBuf::Mesh& message) {
    const TString name = FromP3d(message.name());
    const int32_t primitiveType = PrimitiveTypeFromP3d(message.primitive_type());
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<size_t>(message.indices_size()));
    // Only the low 16 bits are kept, and the range check below sees that result: 65537 counts as
    // index 1.
    for (uint32_t index : message.indices()) indices.push_back(static_cast<uint16_t>(index & 0xFFFFu));
    if (message.vertices_size() == 0) return nullptr;

    const int32_t type = message.vertex_type();
    if (type != QnProtoBuf::VERTEX_NORMAL_UV && type != QnProtoBuf::VERTEX_COLOR_UV) {
        Log(FormatString("TMeshImpl : Attempt to create a mesh with unknown vertex type %d", type));
        return nullptr;
    }
    // Checked before anything is built, so a rejected message leaves no mesh and no registration
    // behind. With 4 vertices, indices 0 to 3 pass.
    for (uint16_t index : indices) {
        if (index >= message.vertices_size()) {
            Log(FormatString("TMeshImpl : mesh %s has index %d beyond its %d vertices", name.CStr(),
                             static_cast<int32_t>(index), message.vertices_size()));
            return nullptr;
        }
    }

    std::shared_ptr<TMeshImpl> mesh;
    if (type == QnProtoBuf::VERTEX_NORMAL_UV) {
        std::vector<TNormalVertex> vertices;
        vertices.reserve(static_cast<size_t>(message.vertices_size()));
        for (const auto& vertex : message.vertices()) vertices.push_back(NormalVertexFromP3d(vertex));
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), std::move(indices), primitiveType);
    } else {
        std::vector<TColorVertex> vertices;
        vertices.reserve(static_cast<size_t>(message.vertices_size()));
        for (const auto& vertex : message.vertices()) vertices.push_back(ColorVertexFromP3d(vertex));
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), std::move(indices), primitiveType);
    }
    // CreateSkinnedModelFromP3d finds its meshes by this same key, so the two must be built alike.
    // Without an asset manager the mesh is still returned, just not registered.
    if (TAssetManager* manager = GetAssetManager()) manager->RegisterAsset(baseName + "<" + name + ">", mesh);
    return mesh;
}

}  // namespace QN50

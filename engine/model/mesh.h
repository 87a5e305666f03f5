// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/string.h"
#include "engine/render/vertex_set.h"

namespace QnProtoBuf {
class Mesh;
class Vertex;
}  // namespace QnProtoBuf

namespace QN50 {

// A mesh asset: a named block of vertices and 16-bit indices drawn as one indexed primitive list. Meshes
// are made complete (state loaded) by their container's load and never read anything themselves. The
// static mesh and the mesh a skeleton deforms implement this interface.
class TMesh : public TAsset {
public:
    QN_CLASS_IDENTITY(TMesh, TAsset);

    explicit TMesh(const TString& name);

    // "TMesh"; the static mesh keeps both the name and the identity.

    // Draws the mesh through the renderer's current effect, under its current transforms. Between
    // Begin3d and End3d, on the drawing thread.
    virtual void Draw() = 0;
    // Null when the mesh has no index.
    virtual const uint16_t* GetIndices() = 0;
    virtual int32_t GetIndexCount() = 0;
    // The vertices of the layout the mesh holds; null for the other layout.
    virtual TNormalVertex* GetNormalVertices() = 0;
    virtual TColorVertex* GetColorVertices() = 0;
    virtual int32_t GetVertexCount() = 0;
    // Fills a model-file mesh message; a mesh that is not a static mesh writes nothing.
    virtual void SaveToP3d(QnProtoBuf::Mesh& message) const;

    // The mesh's own name (the container knows it as base name + "<" + name + ">").
    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

using TMeshPtr = std::shared_ptr<TMesh>;

// The static mesh: format-0 (normal) or format-1 (colour) vertices, 16-bit indices and a primitive type
// as the renderer numbers them (1 point list .. 6 triangle fan). Never changes after construction.
class TMeshImpl : public TMesh {
public:
    // Normal vertices: vertices whose normal is exactly zero get one generated (GenerateNormals).
    TMeshImpl(const TString& name, std::vector<TNormalVertex> vertices, std::vector<uint16_t> indices,
              int32_t primitiveType);
    TMeshImpl(const TString& name, std::vector<TColorVertex> vertices, std::vector<uint16_t> indices,
              int32_t primitiveType);

    bool Load() override;
    // Nothing for a mesh without indices.
    void Draw() override;
    const uint16_t* GetIndices() override { return m_indices.empty() ? nullptr : m_indices.data(); }
    int32_t GetIndexCount() override { return static_cast<int32_t>(m_indices.size()); }
    TNormalVertex* GetNormalVertices() override {
        return m_normalVertices.empty() ? nullptr : m_normalVertices.data();
    }
    TColorVertex* GetColorVertices() override { return m_colorVertices.empty() ? nullptr : m_colorVertices.data(); }
    int32_t GetVertexCount() override { return m_vertexCount; }
    void SaveToP3d(QnProtoBuf::Mesh& message) const override;

    int32_t GetPrimitiveType() const { return m_primitiveType; }
    bool HasNormalVertices() const { return !m_normalVertices.empty(); }
    const std::vector<uint16_t>& Indices() const { return m_indices; }

    // Gives every vertex whose normal is exactly zero the normalised, area-weighted sum of the face
    // normals of the triangles using it (triangle lists, strips and fans; strips follow the drawn
    // winding). Vertices with a normal of their own are never changed.
    static void GenerateNormals(TNormalVertex* vertices, int32_t count, const uint16_t* indices,
                                int32_t indexCount, int32_t primitiveType);

private:
    int32_t m_primitiveType;
    std::vector<TNormalVertex> m_normalVertices;
    std::vector<TColorVertex> m_colorVertices;
    std::vector<uint16_t> m_indices;
    int32_t m_vertexCount;
};

// One model-file vertex into a vertex of either layout and back; absent parts read as zeros.
TNormalVertex NormalVertexFromP3d(const QnProtoBuf::Vertex& message);
TColorVertex ColorVertexFromP3d(const QnProtoBuf::Vertex& message);
void NormalVertexToP3d(const TNormalVertex& vertex, QnProtoBuf::Vertex& out);
void ColorVertexToP3d(const TColorVertex& vertex, QnProtoBuf::Vertex& out);

// The mesh of a model-file message, registered under baseName + "<" + name + ">"; null (nothing
// registered) for a message without vertices, with a vertex type other than 1 or 2 (logged), or with an
// index (its low 16 bits) that addresses no vertex (logged).
std::shared_ptr<TMeshImpl> CreateMeshFromP3d(const TString& baseName, const QnProtoBuf::Mesh& message);

}  // namespace QN50

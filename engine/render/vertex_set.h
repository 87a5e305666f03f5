// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"

namespace QN50 {

// Format 0: lit meshes (32 bytes).
struct TNormalVertex {
    TVec3 position;
    TVec3 normal;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(TNormalVertex) == 32);

// Formats 1 (coloured meshes) and 2 (2-D quads, particles, fills, outlines): 24 bytes. The colour is
// packed as TColor32 (alpha in the top byte).
struct TColorVertex {
    TVec3 position;
    uint32_t color = 0;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(TColorVertex) == 24);

// Format 3: positions already transformed to pixels, with the reciprocal w (28 bytes).
struct TScreenVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    uint32_t color = 0;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(TScreenVertex) == 28);

// Bytes per vertex of a format: 24 for formats 1 and 2, 28 for format 3, 32 for any other.
int32_t VertexSize(int32_t format);

// A vertex stream handed to the renderer: its format, the caller's vertex array and its count. The set
// never owns the vertices; the caller keeps them alive while the set is in use.
class TVertexSet {
public:
    enum EFormat : int32_t { kNormal = 0, kColor = 1, k2d = 2, kScreen = 3 };

    TVertexSet() = default;
    // A set of the other set's format and count over the given vertices (the draw cache points a caller's
    // description at its own buffer this way).
    TVertexSet(const TVertexSet& other, const void* vertices);
    TVertexSet(const TVertexSet&) = default;
    TVertexSet& operator=(const TVertexSet&) = default;

    void InitNormalVertices(const TNormalVertex* vertices, int32_t count);
    void InitColorVertices(const TColorVertex* vertices, int32_t count);
    void Init2dVertices(const TColorVertex* vertices, int32_t count);
    void InitScreenVertices(const TScreenVertex* vertices, int32_t count);

    int32_t GetFormat() const { return m_format; }
    // Any value; only 0..3 are drawn.
    void SetFormat(int32_t format) { m_format = format; }
    const void* GetVertices() const { return m_vertices; }
    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }

    // Four format-2 vertices for a quad given by its corners in the order top-left, top-right,
    // bottom-right, bottom-left (a triangle fan). The corners are transformed in place, then moved by
    // the offset; the texture rectangle holds (left u, top v) and (right u, bottom v). Every vertex lies
    // at depth 0.1 with alpha x 255 clamped to 0..255 and each colour channel x 255 kept to its low 8
    // bits (channels are expected within 0..1).
    static void BuildQuad(const TVec2& offset, TColorVertex* out, TVec2* corners, const TVec2* texRect,
                          const TMat3& transform, float alpha, const TColor& color);
    // The same without transform or offset.
    static void BuildQuadNoTransform(TColorVertex* out, const TVec2* corners, const TVec2* texRect,
                                     float alpha, const TColor& color);

private:
    void Init(int32_t format, const void* vertices, int32_t count);

    int32_t m_format = kNormal;
    const void* m_vertices = nullptr;
    int32_t m_count = 0;
};

}  // namespace QN50

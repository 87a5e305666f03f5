// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

// The silhouette of a lit mesh as seen from the camera, as screen-space line quads of a width and colour
// (the inking outline of models). The silhouette runs where the facing value of the surface (the cosine
// between the view ray and the normal), interpolated along each triangle edge, changes sign; every
// triangle it crosses gives one band of two triangles, drawn as a triangle list in 2-D pixel space.
//
// The facing values and the output live in process-wide buffers reused from call to call; they grow by
// half again when too small and never shrink. Main thread only.
class TSilhouette {
public:
    static constexpr int32_t kInitialOutputCapacity = 50;

    // The camera of the renderer: world x view x projection, and the viewport.
    TSilhouette(float lineWidth, const TColor& color);
    // An explicit camera (row-vector matrices) and viewport.
    TSilhouette(float lineWidth, const TColor& color, const TMat4& world, const TMat4& view,
                const TMat4& projection, const TRect& viewport);
    virtual ~TSilhouette() = default;

    // The bands of a mesh: format-0 vertices and a triangle list of 16-bit indices (null: the vertices
    // in order). Returns the output vertices, *emitted of them (6 per band), valid until the next call of
    // any silhouette; null for no vertices (emitted then unchanged). Triangles naming a vertex beyond the
    // count are skipped.
    const TColorVertex* FindEdges(const TNormalVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                  int32_t indexCount, int32_t* emitted);

    // Sizes of the shared buffers, in values and vertices.
    static int32_t GetFacingCapacity();
    static int32_t GetOutputCapacity();

private:
    void EmitSegment(const TVec3& p, const TVec3& q, int32_t index);
    TVec3 Project(const TVec3& point) const;

    float m_lineWidth;
    TMat4 m_combined;
    TColor32 m_color;
    TMat4 m_worldView;
    TRect m_viewport;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/render/silhouette.h"

#include <cmath>
#include <vector>

#include "engine/render/renderer.h"

namespace QN50 {

namespace {

// Shared by all silhouettes (main thread only); they grow and never shrink.
std::vector<float> g_facing;
std::vector<TColorVertex> g_output;

// Zero counts as positive, so a value on the boundary belongs to exactly one side: (0, -1) crosses
// and (0, 1) does not. Were it counted on both, an outline through a vertex would be found twice
// or not at all.
bool Crosses(float a, float b) {
    return (a >= 0.0f && b < 0.0f) || (a < 0.0f && b >= 0.0f);
}

}  // namespace

TSilhouette::TSilhouette(float lineWidth, const TColor& color)
    : TSilhouette(lineWidth, color, TMat4(), TMat4(), TMat4(), TRect()) {
    // Without a renderer there is no camera: identity matrices and an empty viewport.
    const TRenderer* renderer = TRenderer::GetInstance();
    // The matrices and the viewport are taken once, at construction. A silhouette made before the
    // camera or the mesh moves goes on using the old ones, so make a new one after such a change.
    if (!renderer) return;
    const TMat4 world = renderer->GetWorldMatrix();
    const TMat4 view = renderer->GetViewMatrix();
    m_worldView = world * view;
    m_combined = m_worldView * renderer->GetProjectionMatrix();
    m_viewport = renderer->GetViewport();
}

TSilhouette::TSilhouette(float lineWidth, const TColor& color, const TMat4& world, const TMat4& view,
                         const TMat4& projection, const TRect& viewport)
    : m_lineWidth(lineWidth),
      m_combined(world * view * projection),
      m_color(color),
      m_worldView(world * view),
      m_viewport(viewport) {}

int32_t TSilhouette::GetFacingCapacity() {
    return static_cast<int32_t>(g_facing.size());
}

int32_t TSilhouette::GetOutputCapacity() {
    return static_cast<int32_t>(g_output.size());
}

// Finds where the surface turns from facing the camera to facing away, and draws a line across
// each triangle where that happens. The result is a triangle list in viewport pixels, six vertices
// to a segment.
const TColorVertex* TSilhouette::FindEdges(const TNormalVertex* vertices, int32_t vertexCount,
                                           const uint16_t* indices, int32_t indexCount, int32_t* emitted) {
    if (vertexCount <= 0 || !vertices) return nullptr;
    // Growing by half as much again spares repeated resizing for slightly larger meshes: 100
    // vertices reserve room for 150.
    if (static_cast<int32_t>(g_facing.size()) < vertexCount) {
        g_facing.resize(static_cast<size_t>(vertexCount) * 3 / 2);
    }
    if (g_output.empty()) g_output.resize(kInitialOutputCapacity);
    if (!indices) indexCount = vertexCount;

    // The camera in the mesh's own coordinates.
    const TVec3 eye = m_worldView.Inverse().TransformPoint(TVec3(0.0f, 0.0f, 0.0f));
    for (int32_t i = 0; i < vertexCount; ++i) {
        const TVec3 d = vertices[i].position - eye;
        // The sign tells the side: a vertex at (0, 0, 5) seen from the origin with normal (0, 0,
        // -1) gives -1 and faces the camera. Dividing by the distance keeps far vertices from
        // outweighing near ones when the zero point is interpolated below.
        g_facing[static_cast<size_t>(i)] = Dot(d, vertices[i].normal) / d.Length();
    }

    int32_t count = 0;
    // One or two left-over indices are ignored: 8 indices give the triangles at 0 and 3.
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        int32_t corner[3];
        bool inside = true;
        for (int32_t c = 0; c < 3; ++c) {
            corner[c] = indices ? indices[t + c] : t + c;
            inside = inside && corner[c] < vertexCount;
        }
        // An index past the vertices would read outside both arrays, so the whole triangle is
        // dropped.
        if (!inside) continue;
        TVec3 points[3];
        int32_t crossings = 0;
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t a = corner[e];
            const int32_t b = corner[(e + 1) % 3];
            const float va = g_facing[static_cast<size_t>(a)];
            const float vb = g_facing[static_cast<size_t>(b)];
            if (!Crosses(va, vb)) continue;
            // The linear zero of the facing value along the edge.
            const float s = std::fabs(va) + std::fabs(vb);
            // Each end is weighted by the other's value: with 0.6 at a and -0.2 at b, the weights
            // are 0.25 and 0.75, and 0.15 - 0.15 is zero. The sum s cannot be zero, since a
            // crossing needs one value below zero.
            points[crossings++] =
                vertices[a].position * (std::fabs(vb) / s) + vertices[b].position * (std::fabs(va) / s);
        }
        // Going once round a triangle, the sign changes either twice or not at all. A vertex at
        // the eye itself has no valid facing value and crosses with neither neighbour, which
        // leaves at most one crossing.
        if (crossings != 2) continue;
        EmitSegment(points[0], points[1], count);
        count += 6;
    }
    *emitted = count;
    // The buffer is shared, so the vertices must be used before the next FindEdges call on any
    // silhouette, which overwrites them and may move them.
    return g_output.data();
}

TVec3 TSilhouette::Project(const TVec3& point) const {
    const TVec4 clip = TVec4(point.x, point.y, point.z, 1.0f) * m_combined;
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    const float z = clip.z / clip.w;
    const float width = static_cast<float>(m_viewport.Width());
    const float height = static_cast<float>(m_viewport.Height());
    // Clip coordinates from -1 to 1 become pixels with y pointing down: in an 800x600 viewport (0,
    // 0) lands at (400, 300) and (-1, 1) at (0, 0).
    return TVec3((x + 1.0f) * 0.5f * width, (1.0f - y) * 0.5f * height, z);
}

void TSilhouette::EmitSegment(const TVec3& p, const TVec3& q, int32_t index) {
    const size_t needed = static_cast<size_t>(index) + 6;
    // The buffer must grow before the pointer into it is taken below, because resizing can move
    // its contents.
    if (needed >= g_output.size()) g_output.resize(needed * 3 / 2);

    const TVec3 a = Project(p);
    const TVec3 b = Project(q);
    // Half the width across the segment, in the screen plane; nothing across a segment of no length.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    TVec3 n;
    // The direction is turned a quarter and scaled to half the width: from (0, 0) to (10, 0) with
    // width 4, n is (0, 2), so the line covers y from -2 to 2.
    if (length > 0.0f) n = TVec3(-dy / length, dx / length, 0.0f) * (m_lineWidth * 0.5f);
    const TVec3 corners[6] = {a - n, a + n, b + n, b + n, b - n, a - n};
    TColorVertex* out = &g_output[static_cast<size_t>(index)];
    for (int32_t i = 0; i < 6; ++i) {
        out[i].position = corners[i];
        out[i].color = m_color.value;
        out[i].u = 0.0f;
        out[i].v = 0.0f;
    }
}

}  // namespace QN50

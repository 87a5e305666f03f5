// SPDX-License-Identifier: MIT
#include "engine/render/vertex_set.h"

#include <cmath>

namespace QN50 {

namespace {

// Truncated toward zero; out-of-range and NaN products are kept defined (the C++ conversion is not).
int64_t Truncate(float value) {
    if (!std::isfinite(value)) return 0;
    // This bound lies inside the int64_t range of about ±9.22e18, so the cast below is defined for
    // any finite float: 1e30f comes out as 4.0e18.
    const double limit = 4.0e18;
    const double v = std::fmax(-limit, std::fmin(limit, static_cast<double>(value)));
    return static_cast<int64_t>(v);
}

// Alpha saturates but the colour channels wrap. An alpha of 1.5 gives 382 and is held at 255,
// while a red of 1.5 also gives 382 and keeps only its low byte, 126. Fractions are dropped, so
// 0.5 gives 127.
uint32_t QuadColor(float alpha, const TColor& color) {
    int64_t a = Truncate(alpha * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    const auto channel = [](float c) { return static_cast<uint32_t>(Truncate(c * 255.0f)) & 0xFF; };
    return static_cast<uint32_t>(a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

// Texture coordinates of the corners of a fan: top-left, top-right, bottom-right, bottom-left.
void FillQuad(TColorVertex* out, const TVec2* corners, const TVec2& offset, const TVec2* texRect,
              uint32_t color) {
    const TVec2 uv[4] = {{texRect[0].x, texRect[0].y},
                         {texRect[1].x, texRect[0].y},
                         {texRect[1].x, texRect[1].y},
                         {texRect[0].x, texRect[1].y}};
    for (int i = 0; i < 4; ++i) {
        out[i] = TColorVertex();
        // The offset is added to corners that are already transformed, so it is neither rotated
        // nor scaled by the matrix.
        out[i].position = TVec3(corners[i].x + offset.x, corners[i].y + offset.y, 0.1f);
        out[i].color = color;
        out[i].u = uv[i].x;
        out[i].v = uv[i].y;
    }
}

}  // namespace

// kNormal shares the default branch with values outside the enum, which SetFormat lets through, so
// the size is never 0.
int32_t VertexSize(int32_t format) {
    switch (format) {
        case TVertexSet::kColor:
        case TVertexSet::k2d:
            return 24;
        case TVertexSet::kScreen:
            return 28;
        default:
            return 32;
    }
}

// Only the pointer is replaced. The new buffer must hold at least the other set's count of
// vertices, laid out in the same format.
TVertexSet::TVertexSet(const TVertexSet& other, const void* vertices)
    : m_format(other.m_format), m_vertices(vertices), m_count(other.m_count) {}

// Nothing is checked here; the typed wrappers below are what keep the format and the vertex struct
// in step.
void TVertexSet::Init(int32_t format, const void* vertices, int32_t count) {
    m_format = format;
    m_vertices = vertices;
    m_count = count;
}

void TVertexSet::InitNormalVertices(const TNormalVertex* vertices, int32_t count) {
    Init(kNormal, vertices, count);
}

void TVertexSet::InitColorVertices(const TColorVertex* vertices, int32_t count) {
    Init(kColor, vertices, count);
}

// Takes the same struct as InitColorVertices; only the stored format differs.
void TVertexSet::Init2dVertices(const TColorVertex* vertices, int32_t count) {
    Init(k2d, vertices, count);
}

void TVertexSet::InitScreenVertices(const TScreenVertex* vertices, int32_t count) {
    Init(kScreen, vertices, count);
}

void TVertexSet::BuildQuad(const TVec2& offset, TColorVertex* out, TVec2* corners, const TVec2* texRect,
                           const TMat3& transform, float alpha, const TColor& color) {
    // The caller's array is overwritten, so passing it in again for another quad would apply the
    // transform twice.
    for (int i = 0; i < 4; ++i) corners[i] = transform.Transform(corners[i]);
    FillQuad(out, corners, offset, texRect, QuadColor(alpha, color));
}

void TVertexSet::BuildQuadNoTransform(TColorVertex* out, const TVec2* corners, const TVec2* texRect,
                                      float alpha, const TColor& color) {
    FillQuad(out, corners, TVec2(), texRect, QuadColor(alpha, color));
}

}  // namespace QN50

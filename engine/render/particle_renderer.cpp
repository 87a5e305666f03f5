// SPDX-License-Identifier: MIT
#include "engine/render/particle_renderer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/animated_texture.h"
#include "engine/render/draw_cache.h"
#include "engine/render/effect.h"
#include "engine/render/renderer.h"

namespace QN50 {

namespace {

// Shared by all 2-D particle renderers (main thread only).
int32_t g_rendererCount = 0;
std::vector<TColorVertex> g_vertices;
std::vector<uint16_t> g_indices;

// The quad corners as fractions of the size, and their texture coordinates.
struct TCorner {
    float x, y, u, v;
};
constexpr TCorner kCorners[4] = {
    {-0.5f, -0.5f, 0.0f, 0.0f},
    {0.5f, -0.5f, 1.0f, 0.0f},
    {-0.5f, 0.5f, 0.0f, 1.0f},
    {0.5f, 0.5f, 1.0f, 1.0f},
};
// The corners of each vertex of a quad: four indexed, or six as two triangles.
constexpr int32_t kIndexedCorners[4] = {0, 1, 2, 3};
constexpr int32_t kListCorners[6] = {0, 1, 2, 1, 3, 2};

// The system's alpha as a factor of the vertex alpha: 0 to 1, NaN as 0.
float ClampUnit(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// The frame of a frame-animated texture that each particle shows, by its pFrame, and where its quad
// goes: frames are trimmed to different sizes, so every quad is shifted to keep the frame's registration
// point where frame 0's would be.
class TFrameSelection {
public:
    explicit TFrameSelection(TAnimatedTexture* animation) : m_animation(animation) {
        if (!animation) return;
        m_frameCount = animation->GetFrameCount();
        m_firstRegistration = animation->GetRegistration(0);
        const TRect firstRect = animation->GetFrameRect(0);
        m_firstSize = TVec2(static_cast<float>(firstRect.Width()), static_cast<float>(firstRect.Height()));
        m_frame = animation->GetCurrentFrame();
    }

    // Selects the particle's frame, calling drawPending first when the frame changes (the first particle
    // always selects); true when it did. pFrame is script data: a value that is no frame (NaN, out of
    // range) keeps the frame selected, as the animation itself refuses it.
    template <typename TDraw>
    bool Select(float value, const TDraw& drawPending) {
        int32_t frame = m_frame;
        if (value > -2.0f && value < static_cast<float>(m_frameCount)) frame = static_cast<int32_t>(value);
        if (m_selected && frame == m_frame) return false;
        drawPending();
        m_animation->SetFrame(frame);
        m_frame = m_animation->GetCurrentFrame();
        m_selected = true;
        m_size =
            TVec2(static_cast<float>(m_animation->GetWidth()), static_cast<float>(m_animation->GetHeight()));
        const TPoint registration = m_animation->GetRegistration(m_frame);
        m_shift = TVec2(static_cast<float>(m_firstRegistration.x - registration.x),
                        static_cast<float>(m_firstRegistration.y - registration.y)) +
                  (m_size + -m_firstSize) * 0.5f;
        return true;
    }
    // Frame -1 shows nothing.
    bool IsVisible() const { return m_frame >= 0; }
    TVec2 GetSize() const { return m_size; }
    // The quad's shift at scale 1.
    TVec2 GetShift() const { return m_shift; }

private:
    TAnimatedTexture* m_animation;
    int32_t m_frameCount = 0;
    TPoint m_firstRegistration;
    TVec2 m_firstSize;
    int32_t m_frame = 0;
    bool m_selected = false;
    TVec2 m_size;
    TVec2 m_shift;
};

}  // namespace

T2dParticleRenderer::T2dParticleRenderer()
    : m_brokenIndexedVertices(GetConfig("brokenindexedverts").ToInt() != 0) {
    ++g_rendererCount;
}

T2dParticleRenderer::~T2dParticleRenderer() {
    if (--g_rendererCount == 0) {
        g_vertices.clear();
        g_vertices.shrink_to_fit();
        g_indices.clear();
        g_indices.shrink_to_fit();
    }
}

int32_t T2dParticleRenderer::GetSharedVertexCapacity() {
    return static_cast<int32_t>(g_vertices.size());
}

int32_t T2dParticleRenderer::GetSharedIndexCount() {
    return static_cast<int32_t>(g_indices.size());
}

const TColorVertex* T2dParticleRenderer::GetSharedVertices() {
    return g_vertices.data();
}

void T2dParticleRenderer::SetTexture(const TTexturePtr& texture) {
    m_texture = texture;
    if (texture) {
        m_size = TVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
    }
}

void T2dParticleRenderer::SetOption(const TString& name, const float values[4]) {
    if (std::strcmp(name.CStr(), "blendmode") != 0) return;
    const float mode = values[0];
    // Blend modes are 0 to 6; anything else (NaN included) would reach the device as an unknown mode.
    if (!(mode > -1.0f && mode < 7.0f)) return;
    m_blendMode = static_cast<int32_t>(mode);
}

void T2dParticleRenderer::InitString(TString& out) const {
    out =
        "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\n"
        "pFrame = Allocate(1);\n";
}

void T2dParticleRenderer::EnsureCapacity(int32_t particles) {
    const int32_t perQuad = m_brokenIndexedVertices ? 6 : 4;
    const int64_t needed = static_cast<int64_t>(perQuad) * particles;
    if (static_cast<int64_t>(g_vertices.size()) >= needed) return;
    const size_t capacity = static_cast<size_t>(needed) * 2;
    g_vertices.assign(capacity, TColorVertex());
    const int32_t* corners = m_brokenIndexedVertices ? kListCorners : kIndexedCorners;
    for (size_t i = 0; i < capacity; ++i) {
        const TCorner& corner = kCorners[corners[i % static_cast<size_t>(perQuad)]];
        g_vertices[i].u = corner.u;
        g_vertices[i].v = corner.v;
    }
    g_indices.clear();
    if (m_brokenIndexedVertices) return;
    // Indices are 16-bit: one draw reaches kMaxQuadsPerDraw quads, and every draw starts its own quads
    // at index 0.
    int64_t quads = static_cast<int64_t>(particles) * 2;
    if (quads > kMaxQuadsPerDraw) quads = kMaxQuadsPerDraw;
    g_indices.resize(static_cast<size_t>(quads) * 6);
    for (int64_t q = 0; q < quads; ++q) {
        const uint16_t d = static_cast<uint16_t>(q * 4);
        uint16_t* out = &g_indices[static_cast<size_t>(q) * 6];
        out[0] = d;
        out[1] = static_cast<uint16_t>(d + 1);
        out[2] = static_cast<uint16_t>(d + 2);
        out[3] = static_cast<uint16_t>(d + 1);
        out[4] = static_cast<uint16_t>(d + 3);
        out[5] = static_cast<uint16_t>(d + 2);
    }
}

void T2dParticleRenderer::BuildQuad(TColorVertex* vertices, const float* record, const TVec3& origin,
                                    float alpha) const {
    const float px = record[0] + origin.x;
    const float py = record[1] + origin.y;
    const float ux = record[2];
    const float uy = record[3];
    const float scale = record[kScaleMember];
    const float w = m_size.x * scale;
    const float h = m_size.y * scale;
    TColor32 color(TColor(record[5], record[6], record[7], record[8]));
    color.SetAlpha(static_cast<uint32_t>(static_cast<float>(color.GetAlpha()) * ClampUnit(alpha)));
    const int32_t perQuad = m_brokenIndexedVertices ? 6 : 4;
    const int32_t* corners = m_brokenIndexedVertices ? kListCorners : kIndexedCorners;
    for (int32_t i = 0; i < perQuad; ++i) {
        const TCorner& corner = kCorners[corners[i]];
        TColorVertex& vertex = vertices[i];
        vertex.position.x = px - uy * w * corner.x - ux * h * corner.y;
        vertex.position.y = py + ux * w * corner.x - uy * h * corner.y;
        vertex.position.z = origin.z;
        vertex.color = color.value;
        vertex.u = corner.u;
        vertex.v = corner.v;
    }
}

void T2dParticleRenderer::Render(const TVec3& origin, float alpha, const TParticleList& live,
                                 int32_t capacity) {
    if (capacity <= 0) return;
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->IsIn2d()) return;
    const std::shared_ptr<T2dEffect> effect = renderer->Get2dEffect();
    if (!effect) return;
    EnsureCapacity(capacity);
    effect->SetTexture(m_texture);
    effect->SetBlendMode(m_blendMode);

    // Half a pixel up and left puts texel centres on pixel centres.
    const TVec3 drawOrigin(origin.x - 0.5f, origin.y - 0.5f, origin.z);
    const int32_t perQuad = m_brokenIndexedVertices ? 6 : 4;
    // One draw holds what 16-bit indices reach and what the draw cache takes in one stream.
    int32_t perDraw = m_brokenIndexedVertices ? kMaxListQuadsPerDraw : kMaxQuadsPerDraw;
    const int32_t cacheQuads = renderer->GetData()->GetDrawCache().GetCapacity() / perQuad;
    if (cacheQuads > 0 && cacheQuads < perDraw) perDraw = cacheQuads;
    TColorVertex* first = g_vertices.data();
    int32_t built = 0, drawn = 0;
    const auto drawPending = [&] {
        if (built > drawn) DrawQuads(*renderer, first + static_cast<size_t>(drawn) * perQuad, built - drawn);
        drawn = built;
    };
    const std::shared_ptr<TAnimatedTexture> animated = TextureCast<TAnimatedTexture>(m_texture);
    TFrameSelection frames(animated.get());
    for (const float* record : live) {
        if (built == capacity) break;  // the live list never outgrows the pool; the arrays are sized for it
        TVec3 quadOrigin = drawOrigin;
        if (animated) {
            // The animation shows one frame at a time: the quads so far are drawn before it changes.
            if (frames.Select(record[kFrameMember], drawPending)) m_size = frames.GetSize();
            if (!frames.IsVisible()) continue;
            const TVec2 shift = frames.GetShift() * record[kScaleMember];
            quadOrigin.x += shift.x;
            quadOrigin.y += shift.y;
        }
        BuildQuad(first + static_cast<size_t>(built) * perQuad, record, quadOrigin, alpha);
        if (++built - drawn == perDraw) drawPending();
    }
    drawPending();
    effect->SetBlendMode(0);
}

void T2dParticleRenderer::DrawQuads(TRenderer& renderer, const TColorVertex* vertices, int32_t quads) {
    TVertexSet set;
    if (m_brokenIndexedVertices) {
        set.Init2dVertices(vertices, quads * 6);
        renderer.DrawVertices(TRenderer::kTriangleList, set);
        return;
    }
    // Every draw starts its quads at vertex 0, so the same indices serve each of them.
    set.Init2dVertices(vertices, quads * 4);
    renderer.DrawIndexedVertices(TRenderer::kTriangleList, set, g_indices.data(), quads * 6);
}

}  // namespace QN50

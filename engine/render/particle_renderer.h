// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/particle_collection.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

class TRenderer;

// Draws the particles of a system. A renderer also says which members every record begins with (its
// init string, Lua text the system runs before the effect) and what a new particle's record starts as.
class TParticleRenderer {
public:
    virtual ~TParticleRenderer() = default;
    // Draws the living particles at the origin with the system's alpha; capacity is the pool's.
    virtual void Render(const TVec3& origin, float alpha, const TParticleList& live, int32_t capacity) = 0;
    virtual void SetTexture(const TTexturePtr& texture) = 0;
    virtual void SetOption(const TString& name, const float values[4]) = 0;
    // The floats a new particle's record starts with, and how many.
    virtual const float* GetDefaultRecord() const = 0;
    virtual int32_t GetDefaultRecordSize() const = 0;
    virtual void InitString(TString& out) const = 0;
};

// The engine's particle renderer: every particle is one textured, turned, scaled and coloured quad in the
// 2-D pass, all quads of a system in one indexed triangle-list draw (more for pools beyond what 16-bit
// indices reach, and one per frame change when the texture is a frame animation). Records begin with
//   pPosition (2 floats)  centre in pixels, relative to the draw origin
//   pUp (2)               direction of the texture's top edge; (0, -1) is upright
//   pScale (1)            multiplies the quad size (the texture's size in pixels)
//   pColor (4)            red, green, blue, alpha, 0 to 1
//   pFrame (1)            frame of a frame-animated texture (truncated)
//
// With a frame-animated texture, quads are grouped by frame in the order of the live list: every frame
// change draws the quads before it and selects the next frame, whose size the quads take; trimmed frames
// are shifted so that their registration points stay where frame 0's would be.
//
// All 2-D particle renderers share one vertex array and one index array, sized for twice the largest pool
// drawn and never shrunk while any of them exists. Main thread only.
class T2dParticleRenderer : public TParticleRenderer {
public:
    static constexpr int32_t kRecordSize = 10;
    static constexpr int32_t kScaleMember = 4;
    static constexpr int32_t kFrameMember = 9;
    // The most particles one draw takes: the draw cache holds 65535 vertices.
    static constexpr int32_t kMaxQuadsPerDraw = 16383;
    static constexpr int32_t kMaxListQuadsPerDraw = 10922;

    // Reads the setting "brokenindexedverts": when on, quads are written as six vertices and drawn
    // without indices.
    T2dParticleRenderer();
    ~T2dParticleRenderer() override;
    T2dParticleRenderer(const T2dParticleRenderer&) = delete;
    T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

    void Render(const TVec3& origin, float alpha, const TParticleList& live, int32_t capacity) override;
    // The quad size becomes the texture's size; a null texture keeps the size.
    void SetTexture(const TTexturePtr& texture) override;
    // "blendmode": values[0] truncated (NaN and numbers outside the blend modes are refused); other names
    // change nothing.
    void SetOption(const TString& name, const float values[4]) override;
    const float* GetDefaultRecord() const override { return m_defaultRecord; }
    int32_t GetDefaultRecordSize() const override { return kRecordSize; }
    void InitString(TString& out) const override;

    int32_t GetBlendMode() const { return m_blendMode; }
    TVec2 GetSize() const { return m_size; }
    const TTexturePtr& GetTexture() const { return m_texture; }
    bool HasBrokenIndexedVertices() const { return m_brokenIndexedVertices; }

    // The shared arrays grow to hold the particles (twice as many, when they grow); the corners' texture
    // coordinates and the indices are written once per growth.
    void EnsureCapacity(int32_t particles);
    // One particle's quad (four corners, six with broken indexed vertices) from its record, at the origin.
    void BuildQuad(TColorVertex* vertices, const float* record, const TVec3& origin, float alpha) const;

    static int32_t GetSharedVertexCapacity();
    static int32_t GetSharedIndexCount();
    static const TColorVertex* GetSharedVertices();

private:
    void DrawQuads(TRenderer& renderer, const TColorVertex* vertices, int32_t quads);

    int32_t m_blendMode = 0;
    TVec2 m_size{1.0f, 1.0f};
    float m_defaultRecord[kRecordSize] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    TTexturePtr m_texture;
    bool m_brokenIndexedVertices = false;
};

}  // namespace QN50

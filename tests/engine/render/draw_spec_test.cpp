// SPDX-License-Identifier: MIT
// Draw specs and their composition, vertex sets and the 2-D quad builders.
#include "engine/render/draw_spec.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/vertex_set.h"

namespace QN50 {
namespace {

// Checks spec composition, vertex layout and quad building as plain arithmetic, with no device
// behind it. Matrices act on row vectors, so the translation sits in rows[2]. The spec tests build
// a child and a parent by hand, join them with TDrawSpec::Concat and compare fields; the vertex
// tests hand small local arrays to TVertexSet and read back what it wrote. The matrix helper
// compares element by element with a float tolerance and prints row and column, so a failure names
// the element.
void ExpectMatrix(const TMat3& actual, const TMat3& expected) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(actual.rows[r][c], expected.rows[r][c]) << r << "," << c;
    }
}

TEST(DrawSpec, MadeFromPositionAlphaScaleAndFlags) {
    const TDrawSpec plain(TVec2(10, 20), 0.5f, 1.0f, 4);
    ExpectMatrix(plain.transform, TMat3(1, 0, 0, 0, 1, 0, 10, 20, 1));
    EXPECT_EQ(plain.alpha, 0.5f);
    EXPECT_EQ(plain.flags, 4);
    // -1 means the spec has no mode of its own, which lets Concat take the parent's; 0 is a real
    // mode.
    EXPECT_EQ(plain.blendMode, -1);
    EXPECT_EQ(plain.origin.x, 0.0f);
    // The sum stands for a white tint, 1 in each of the four channels.
    EXPECT_EQ(plain.tint.r + plain.tint.g + plain.tint.b + plain.tint.a, 4.0f);
    EXPECT_EQ(plain.sourceRect.right, 0);

    // The scale touches the linear part only: the position stays unscaled.
    ExpectMatrix(TDrawSpec(TVec2(10, 20), 1.0f, 2.0f, 0).transform, TMat3(2, 0, 0, 0, 2, 0, 10, 20, 1));

    const TDrawSpec defaults;
    ExpectMatrix(defaults.transform, TMat3());
    EXPECT_EQ(defaults.alpha, 1.0f);
    EXPECT_EQ(defaults.flags, 0);
}

// Bits 1 and 2 are exclusive-or'ed and the higher bits come from the child alone. Child 8 | 2
// under parent 3 keeps the 8 and turns 2 ^ 3 into 1, giving 9; a parent's 4, 8 and 16 are dropped.
TEST(DrawSpec, ConcatCombinesMirrorBitsOnlyAndInheritsTheBlendMode) {
    struct TCase {
        int32_t childFlags, parentFlags, flags;
        int32_t childBlend, parentBlend, blend;
    };
    const TCase cases[] = {
        {1, 1, 0, -1, 2, 2},    // mirrored twice is upright; an inherited mode takes the parent's
        {1, 2, 3, 0, 2, 0},     // the child's own mode stays, normal (0) included
        {4, 4, 4, -1, -1, -1},  // the source-rectangle bit is the child's, never exclusive-or'ed
        {0, 4 | 8 | 16, 0, 5, 6, 5}, {8 | 2, 3, 8 | 1, 3, -1, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "child flags " << c.childFlags << ", parent flags " << c.parentFlags);
        TDrawSpec child(TVec2(), 0.5f, 1.0f, c.childFlags);
        child.blendMode = c.childBlend;
        TDrawSpec parent(TVec2(), 0.4f, 1.0f, c.parentFlags);
        parent.blendMode = c.parentBlend;
        const TDrawSpec combined = TDrawSpec::Concat(child, parent);
        EXPECT_EQ(combined.flags, c.flags);
        EXPECT_EQ(combined.blendMode, c.blend);
        // Alphas multiply: 0.5 * 0.4.
        EXPECT_FLOAT_EQ(combined.alpha, 0.2f);
    }
}

TEST(DrawSpec, ConcatAppliesTheChildTransformFirstAndKeepsTheChildsOwnFields) {
    TDrawSpec child(TVec2(10, 0), 1.0f, 2.0f, 0);
    child.origin = TVec2(3, 4);
    child.tint = TColor(0.1f, 0.2f, 0.3f, 0.4f);
    child.sourceRect = TRect(1, 2, 3, 4);
    TDrawSpec parent(TVec2(100, 50), 1.0f, 1.0f, 0);
    parent.transform = TMat3::FromRotation(static_cast<float>(M_PI / 2));
    // FromRotation replaced the whole matrix, the constructor's position included, so the
    // translation is written again.
    parent.transform.rows[2] = TVec3(100, 50, 1);
    parent.tint = TColor(1, 0, 0, 1);

    // The order matters: with the parent first, (1, 0) would become (100, 51) and then, through
    // the child, (210, 102).
    const TDrawSpec combined = TDrawSpec::Concat(child, parent);
    // (1, 0) scaled by 2 and moved to (12, 0) by the child, then turned a quarter and moved by the parent.
    const TVec2 p = combined.transform.Transform(TVec2(1, 0));
    EXPECT_NEAR(p.x, 100.0f, 1e-4f);
    EXPECT_NEAR(p.y, 62.0f, 1e-4f);
    EXPECT_EQ(combined.origin.x, 3.0f);
    // The parent's red tint is not multiplied in; that would have made green 0.
    EXPECT_EQ(combined.tint.g, 0.2f);
    EXPECT_EQ(combined.sourceRect.bottom, 4);

    TDrawSpec out;
    TDrawSpec::Concat(child, &out, parent);
    ExpectMatrix(out.transform, combined.transform);
    // The output may be the child itself.
    TDrawSpec::Concat(child, &child, parent);
    // Here the output is also an input, so Concat may not overwrite elements of the child that it
    // has yet to read.
    ExpectMatrix(child.transform, combined.transform);
}

TEST(VertexSet, FormatsSizesAndRetargeting) {
    EXPECT_EQ(VertexSize(0), 32);
    EXPECT_EQ(VertexSize(1), 24);
    EXPECT_EQ(VertexSize(2), 24);
    EXPECT_EQ(VertexSize(3), 28);
    EXPECT_EQ(VertexSize(4), 32);

    TColorVertex quad[4];
    TScreenVertex glyphs[3];
    TVertexSet set;
    set.Init2dVertices(quad, 4);
    EXPECT_EQ(set.GetFormat(), 2);
    set.InitScreenVertices(glyphs, 3);
    EXPECT_EQ(set.GetFormat(), 3);
    // The set holds the caller's pointer and not a copy, so the array must live as long as the set
    // is used.
    EXPECT_EQ(set.GetVertices(), glyphs);
    // A set over other vertices keeps the format and count.
    const TVertexSet copy(set, quad);
    EXPECT_EQ(copy.GetFormat(), 3);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetVertices(), quad);

    const TNormalVertex zero;
    EXPECT_EQ(zero.position.x + zero.normal.z + zero.u + zero.v, 0.0f);
}

// Channels are scaled by 255 and packed as alpha, red, green, blue. The top byte follows the alpha
// argument, clamped to 0..1: -0.2 gives 0x00 though the colour's own alpha is 1. A NaN packs as 0.
TEST(VertexSet, QuadColoursClampAlphaAndKeepTheLowBitsOfColourChannels) {
    struct TCase {
        float alpha;
        TColor color;
        uint32_t packed;
    };
    const TCase cases[] = {
        {1.5f, TColor(1, 1, 1, 1), 0xFFFFFFFF},        {-0.2f, TColor(1, 0, 0, 1), 0x00FF0000},
        {0.5f, TColor(0.5f, 0.25f, 0, 1), 0x7F7F3F00},  // truncated, not rounded
        {1.0f, TColor(-0.2f, 2.0f, 0, 1), 0xFFCDFE00},  // -51 and 510 keep their low 8 bits
        {NAN, TColor(NAN, 0, 0, 1), 0x00000000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha);
        const TVec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const TVec2 tex[2] = {{0, 0}, {1, 1}};
        TColorVertex out[4];
        TVertexSet::BuildQuadNoTransform(out, corners, tex, c.alpha, c.color);
        for (const TColorVertex& v : out) EXPECT_EQ(v.color, c.packed) << std::hex << v.color;
    }
}

TEST(VertexSet, BuildQuadTransformsMovesAndMapsTheTextureRectangleOntoAFan) {
    // Not const, because BuildQuad writes the transformed corners back into this array; passing it
    // in again would transform them twice.
    TVec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const TVec2 tex[2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};
    TMat3 transform;
    transform.Scale(10);
    transform.rows[2] = TVec3(100, 200, 1);
    TColorVertex out[4];
    // The offset is added after the transform and is not scaled by it: (-1, -1) becomes (90, 190)
    // and then (89.5, 191).
    TVertexSet::BuildQuad(TVec2(-0.5f, 1), out, corners, tex, transform, 1.0f, TColor(0, 0, 1, 1));

    const float expected[4][4] = {
        // x, y, u, v: top-left, top-right, bottom-right, bottom-left
        {89.5f, 191, 0.25f, 0.5f},
        {109.5f, 191, 0.75f, 0.5f},
        {109.5f, 211, 0.75f, 1.0f},
        {89.5f, 211, 0.25f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(out[i].position.x, expected[i][0]);
        EXPECT_FLOAT_EQ(out[i].position.y, expected[i][1]);
        // The corners are 2-D, so the builder supplies this fixed depth itself.
        EXPECT_FLOAT_EQ(out[i].position.z, 0.1f);
        EXPECT_EQ(out[i].u, expected[i][2]);
        EXPECT_EQ(out[i].v, expected[i][3]);
        EXPECT_EQ(out[i].color, 0xFF0000FFu);
    }
    // The corners come back transformed but without the offset.
    EXPECT_FLOAT_EQ(corners[2].x, 110.0f);
    EXPECT_FLOAT_EQ(corners[2].y, 210.0f);
}

}  // namespace
}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/base/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace QN50;

namespace {

// Checks the vector, matrix, rectangle and colour types against results worked out by hand. Values
// that pass through rotation, inversion or division are compared through ExpectNear or a
// tolerance, while whole-number results are compared exactly. The matrix tests rest on row
// vectors: a point is multiplied from the left, translation lies in the last row, and the left
// factor of a product applies first. Degenerate input is covered too, such as zero vectors, a
// matrix without an inverse and colour channels out of range.
constexpr float kPi = 3.14159265358979f;

void ExpectNear(const TVec3& a, const TVec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Adds the row and column to the message, since the failing source line is the same for all 16
// elements.
void ExpectNear(const TMat4& a, const TMat4& b) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.At(i, j), b.At(i, j), 1e-5f) << i << "," << j;
    }
}

// The offsets stand in the fourth row, where a row vector picks them up through its w of 1.
TMat4 Translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

}  // namespace

TEST(Vectors, ArithmeticAndNormalising) {
    TVec3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, TVec3(5, 7, 9));
    EXPECT_EQ(b - a, TVec3(3, 3, 3));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, TVec3(-1, -2, -3));
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(Dot(a, b), 32.0f);
    EXPECT_EQ(Cross(TVec3(1, 0, 0), TVec3(0, 1, 0)), TVec3(0, 0, 1));
    EXPECT_TRUE(a != b);
    TVec3 c = a;
    c /= 2.0f;
    EXPECT_EQ(c, TVec3(0.5f, 1, 1.5f));
    EXPECT_FLOAT_EQ(TVec3(3, 4, 0).Length(), 5.0f);
    ExpectNear(TVec3(3, 4, 0).Normalize(), TVec3(0.6f, 0.8f, 0));
    TVec3 zero3;
    // A vector of length 0 has no direction; it stays zero instead of being divided by its length.
    EXPECT_EQ(zero3.Normalize(), kVec3Zero);
    TVec4 zero4;
    zero4.Normalize();
    EXPECT_EQ(Dot(zero4, zero4), 0.0f);
    // The root of 1 + 4 + 4 + 16 = 25, so w counts toward the length.
    EXPECT_FLOAT_EQ(TVec4(1, 2, 2, 4).Length(), 5.0f);
    TVec4 q = TVec4(0, 0, 3, 4).Normalize();
    EXPECT_FLOAT_EQ(q.z, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    EXPECT_EQ(TVec2(TVec3(1, 2, 3)).y, 2.0f);
    EXPECT_EQ(TVec3(TVec4(1, 2, 3, 4)).z, 3.0f);
    EXPECT_EQ(kQuatIdentity.w, 1.0f);
    TVec2 p(1, 2);
    p += TVec2(1, 1);
    p *= 3;
    EXPECT_EQ((-p).x, -6.0f);
}

TEST(Matrices, TransformsAndInverse) {
    ExpectNear(Translation(3, 4, 5).TransformPoint({1, 2, 3}), TVec3(4, 6, 8));
    ExpectNear(Translation(3, 4, 5).Inverse(), Translation(-3, -4, -5));
    // Transposing moves the offsets into the last column, which is where TransformPointColumn and
    // TransformAffine look for them.
    ExpectNear(Translation(3, 4, 5).Transpose().TransformPointColumn({1, 2, 3}), TVec3(4, 6, 8));
    ExpectNear(TransformAffine(Translation(3, 4, 5).Transpose(), {1, 2, 3}), TVec3(4, 6, 8));

    // Two equal rows make the determinant 0. Inverse then answers with the identity, so a caller
    // who must know has to check the determinant.
    TMat4 equalRows(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(equalRows.Determinant(), 0.0f);
    ExpectNear(equalRows.Inverse(), kMat4Identity);

    TMat4 m(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1);
    // The last column is 0, 0, 0, 1, so the upper 3x3 part decides: 2 * (3*4 - 0*1) + 1 * (1*1 -
    // 3*0) = 25.
    EXPECT_NEAR(m.Determinant(), 25.0f, 1e-4f);
    ExpectNear(m * m.Inverse(), kMat4Identity);
    ExpectNear(m.Inverse() * m, kMat4Identity);
    TMat4 half = m / 2.0f;
    EXPECT_FLOAT_EQ(half.At(3, 0), 2.5f);
    half /= 0.5f;
    ExpectNear(half, m);
    TVec4 v = TVec4(1, 1, 1, 1) * m;
    // A row of ones adds up column 0: 2 + 1 + 0 + 5 = 8.
    EXPECT_FLOAT_EQ(v.x, 8.0f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);

    // Row vectors: in A * B, A applies first.
    TMat4 scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // Scaling first gives (2, 2, 2), then the shift gives (3, 2, 2); the other order would give
    // (4, 2, 2).
    ExpectNear((scale * Translation(1, 0, 0)).TransformPoint({1, 1, 1}), TVec3(3, 2, 2));

    // Maps a 1024 by 768 area with y pointing down: the top left corner goes to (-1, 1), the
    // bottom right to (1, -1), and depth 0..1 stays as it is.
    TMat4 ortho = TMat4::Orthographic(0, 1024, 768, 0, 0, 1);
    ExpectNear(ortho.TransformPoint({0, 0, 0}), TVec3(-1, 1, 0));
    ExpectNear(ortho.TransformPoint({1024, 768, 1}), TVec3(1, -1, 1));
}

TEST(Matrices, TwoDimensional) {
    TVec2 turned = TMat3::FromRotation(kPi / 2).Transform({1, 0});
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);

    TMat3 m;
    m.rows[2] = {10, 20, 1};
    m.Rotate(kPi / 2);
    EXPECT_EQ(m.rows[2], TVec3(10, 20, 1));  // the translation stays
    // (1, 0) turns to (0, 1), and the untouched translation adds (10, 20), giving (10, 21).
    TVec2 p = m.Transform({1, 0});
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 21.0f, 1e-5f);
    m.Scale(2);
    p = m.Transform({1, 0});
    // Scale doubles the turned vector to (0, 2) and leaves the translation alone, hence 20 + 2.
    EXPECT_NEAR(p.y, 22.0f, 1e-5f);

    // Rotating a matrix is the same as multiplying by a rotation, translation aside.
    const float values[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
    TMat3 a(values), b(values);
    a.Rotate(0.3f);
    TMat3 c = b * TMat3::FromRotation(0.3f);
    // Compares just the 2x2 part, because the product also turns the translation row while Rotate
    // leaves it as it was.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(a.rows[i][j], c.rows[i][j], 1e-5f);
    }
    EXPECT_EQ(kMat3Identity.Transform({3, 4}).x, 3.0f);
}

TEST(Rectangles, UnionIntersectContains) {
    TRect a(0, 0, 10, 10), b(20, 5, 30, 8);
    TRect u = TRect::Union(a, b);
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.right, 30);
    EXPECT_EQ(u.bottom, 10);
    EXPECT_EQ(u.Width(), 30);
    TRect i = TRect::Intersect(a, b);
    // The left edge is max(0, 20) = 20 and the right edge min(10, 30) = 10, so callers have to
    // recognise an empty result themselves. Vertically the two overlap from 5 to 8.
    EXPECT_LT(i.right, i.left);  // no emptiness test
    EXPECT_EQ(i.Height(), 3);
    EXPECT_TRUE(a.Contains({0, 0}));
    // The right edge is outside: x = 10 no longer belongs to a rectangle from 0 to 10.
    EXPECT_FALSE(a.Contains({10, 5}));
    i.Set(1, 2, 3, 4);
    EXPECT_EQ(i.Width(), 2);
}

TEST(Colours, HslAndPacking) {
    // Hue is a fraction of a full turn, with red at 0, green at 1/3 and blue at 2/3. With
    // saturation 0 the hue has no effect and the lightness becomes the grey level.
    struct Hsl {
        float h, s, l;
        TColor expected;
    } cases[] = {
        {0, 1, 0.5f, {1, 0, 0, 1}},        {1.0f / 3, 1, 0.5f, {0, 1, 0, 1}},
        {2.0f / 3, 1, 0.5f, {0, 0, 1, 1}}, {0.42f, 0, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
        {0, 1, 0.25f, {0.5f, 0, 0, 1}},
    };
    for (const Hsl& c : cases) {
        TColor got = TColor::FromHsl(c.h, c.s, c.l, 1);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5f) << c.h;
        EXPECT_NEAR(got.g, c.expected.g, 1e-5f) << c.h;
        EXPECT_NEAR(got.b, c.expected.b, 1e-5f) << c.h;
        EXPECT_EQ(got.a, 1.0f);
    }

    // Alpha lies in the top byte, followed by red, green and blue. 0.5 * 255 = 127.5 is cut to
    // 0x7F, not rounded up.
    EXPECT_EQ(TColor32(TColor(1, 0.5f, 0, 1)).value, 0xFFFF7F00u);
    // Channels outside 0..1 are held to a byte instead of spilling into their neighbours.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.0 is held at 0xFF, while -1.0 and NaN both become 0.
    EXPECT_EQ(TColor32(TColor(2.0f, -1.0f, nan, 0.5f)).value, 0x7FFF0000u);
    // An alpha of 0x178 keeps just its low byte, 0x78.
    TColor32 packed(0x12, 0x34, 0x56, 0x178);
    EXPECT_EQ(packed.value, 0x78123456u);
    EXPECT_EQ(packed.GetAlpha(), 0x78u);
    EXPECT_EQ(packed.GetRed(), 0x12u);
    EXPECT_EQ(packed.GetGreen(), 0x34u);
    EXPECT_EQ(packed.GetBlue(), 0x56u);
    packed.SetAlpha(0xFF);
    EXPECT_EQ(packed.value, 0xFF123456u);
    TColor back(packed);
    EXPECT_FLOAT_EQ(back.g, 0x34 / 255.0f);
    TColor bytes;
    bytes.SetBytes(255, 0, 51, 255);
    // 51 / 255 is 0.2. The line after it shows that a difference in alpha alone makes two colours
    // unequal.
    EXPECT_FALSE(bytes != TColor(1, 0, 0.2f, 1));
    EXPECT_TRUE(bytes != TColor(1, 0, 0.2f, 0.5f));
}

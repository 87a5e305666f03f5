// SPDX-License-Identifier: MIT
#include "engine/base/math.h"

#include <algorithm>
#include <cmath>

namespace QN50 {

// ---- vectors ----

namespace {

// Shared by both Normalize methods; the type needs Length and operator/=. (3, 4, 0) has length 5
// and becomes (0.6, 0.8, 0).
template <typename TVec>
TVec& DivideByLength(TVec& v) {
    float length = v.Length();
    // Components near 1e-30 have squares that underflow to 0, so such a vector also counts as zero
    // and is left unchanged.
    if (length != 0.0f) v /= length;  // a zero vector stays as it is
    return v;
}

}  // namespace

float TVec3::Length() const {
    return std::sqrt(Dot(*this, *this));
}

TVec3& TVec3::Normalize() {
    return DivideByLength(*this);
}

float TVec4::Length() const {
    return std::sqrt(Dot(*this, *this));
}

// All four components count towards the length; this is not a division by w.
TVec4& TVec4::Normalize() {
    return DivideByLength(*this);
}

// The result is perpendicular to a, b and c, and its dot product with a fourth vector d is the
// determinant of the rows d, a, b, c. Determinant and Inverse rest on this. The y, z and w unit
// vectors, in that order, give the x unit vector.
TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c) {
    // The column triples; det(p, q, r) = Dot(P, Cross(Q, R)).
    TVec3 x(a.x, b.x, c.x), y(a.y, b.y, c.y), z(a.z, b.z, c.z), w(a.w, b.w, c.w);
    return {Dot(y, Cross(z, w)), -Dot(x, Cross(z, w)), Dot(x, Cross(y, w)), -Dot(x, Cross(y, z))};
}

// ---- rectangles and colours ----

TRect TRect::Union(const TRect& a, const TRect& b) {
    // An all-zero rectangle is not treated as empty: joined with (10, 10, 20, 20) it gives (0, 0,
    // 20, 20).
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

TRect TRect::Intersect(const TRect& a, const TRect& b) {
    // (0, 0, 10, 10) and (20, 0, 30, 10) give (20, 0, 10, 10), whose width is -10 and which
    // contains no point.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

TColor::TColor(const TColor32& c)
    : r(static_cast<float>(c.GetRed()) / 255.0f),
      g(static_cast<float>(c.GetGreen()) / 255.0f),
      b(static_cast<float>(c.GetBlue()) / 255.0f),
      a(static_cast<float>(c.GetAlpha()) / 255.0f) {}

// Nothing is clamped here: 510 gives 2.0. Clamping happens when the colour is packed into a
// TColor32.
void TColor::SetBytes(int red, int green, int blue, int alpha) {
    r = static_cast<float>(red) / 255.0f;
    g = static_cast<float>(green) / 255.0f;
    b = static_cast<float>(blue) / 255.0f;
    a = static_cast<float>(alpha) / 255.0f;
}

namespace {

float HslChannel(float p, float q, float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * 6.0f * (2.0f / 3.0f - t);
    return p;
}

// A channel as a byte: times 255, truncated toward zero, held to 0..255. Values outside 0..1 would
// otherwise spill into the neighbouring channels of the packed word.
uint32_t ChannelByte(float channel) {
    float v = channel * 255.0f;
    if (!(v > 0.0f)) return 0;  // also NaN
    // Tested before the cast, since converting a float outside the integer's range is undefined.
    if (v >= 255.0f) return 255;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Zero saturation makes p and q both equal to the lightness, a grey. Hue 0 with saturation 1 and
// lightness 0.5 gives q = 1 and p = 0, hence pure red.
TColor TColor::FromHsl(float h, float s, float l, float alpha) {
    float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float p = 2.0f * l - q;
    return {HslChannel(p, q, h + 1.0f / 3.0f), HslChannel(p, q, h), HslChannel(p, q, h - 1.0f / 3.0f), alpha};
}

// Alpha is shifted by 24 bits in total, red by 16 and green by 8, so opaque red packs to
// 0xFFFF0000.
TColor32::TColor32(const TColor& c)
    : value(((ChannelByte(c.a) << 8 | ChannelByte(c.r)) << 8 | ChannelByte(c.g)) << 8 | ChannelByte(c.b)) {}

// ---- 3 x 3 ----

TMat3::TMat3(const float* v) : TMat3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]) {}

// On row vectors a quarter turn takes (1, 0) to (0, 1).
TMat3 TMat3::FromRotation(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

// Unlike a product with FromRotation, this does not turn the translation.
TMat3& TMat3::Rotate(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    for (int i = 0; i < 2; ++i) {
        TVec3& row = rows[i];
        // The new row is built completely before it is assigned, so both components use the old x
        // and y.
        row = {row.x * c - row.y * s, row.x * s + row.y * c, 0.0f};
    }
    return *this;
}

TMat3& TMat3::Scale(float s) {
    for (int i = 0; i < 2; ++i) rows[i] = {rows[i].x * s, rows[i].y * s, 0.0f};
    return *this;
}

TVec2 TMat3::Transform(const TVec2& p) const {
    return {p.x * rows[0].x + p.y * rows[1].x + rows[2].x, p.x * rows[0].y + p.y * rows[1].y + rows[2].y};
}

// On row vectors the left matrix acts first: p * (A * B) equals (p * A) * B.
TMat3 TMat3::operator*(const TMat3& m) const {
    TMat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.rows[i][j] = rows[i][0] * m.rows[0][j] + rows[i][1] * m.rows[1][j] + rows[i][2] * m.rows[2][j];
        }
    }
    return r;
}

// ---- 4 x 4 ----

TMat4::TMat4(const TVec4* r) : rows{r[0], r[1], r[2], r[3]} {}

TMat4 TMat4::operator*(const TMat4& m) const {
    // A separate result keeps the operands intact while they are read, so m = m * m works.
    TMat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.rows[i][j] = rows[i][0] * m.rows[0][j] + rows[i][1] * m.rows[1][j] + rows[i][2] * m.rows[2][j] +
                           rows[i][3] * m.rows[3][j];
        }
    }
    return r;
}

TMat4 TMat4::operator/(float s) const {
    return {rows[0] / s, rows[1] / s, rows[2] / s, rows[3] / s};
}

TMat4& TMat4::operator/=(float s) {
    for (TVec4& row : rows) row /= s;
    return *this;
}

TVec4 operator*(const TVec4& v, const TMat4& m) {
    TVec4 r;
    for (int j = 0; j < 4; ++j)
        r[j] = v.x * m.rows[0][j] + v.y * m.rows[1][j] + v.z * m.rows[2][j] + v.w * m.rows[3][j];
    return r;
}

// The resulting w is dropped, so this gives a position only for matrices whose last column is (0,
// 0, 0, 1).
TVec3 TMat4::TransformPoint(const TVec3& p) const {
    TVec4 r = TVec4(p, 1.0f) * *this;
    return TVec3(r);
}

// Gives what TransformPoint gives on the transposed matrix; row 3 is not used.
TVec3 TMat4::TransformPointColumn(const TVec3& p) const {
    TVec4 point(p, 1.0f);
    return {Dot(rows[0], point), Dot(rows[1], point), Dot(rows[2], point)};
}

TMat4 TMat4::Transpose() const {
    TMat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.rows[i][j] = rows[j][i];
    }
    return r;
}

float TMat4::Determinant() const {
    return Dot(rows[0], Cross(rows[1], rows[2], rows[3]));
}

// Each row of cofactors is the Cross of the other three rows with alternating sign; its transpose
// divided by the determinant is the inverse.
TMat4 TMat4::Inverse() const {
    const TVec4 &m0 = rows[0], &m1 = rows[1], &m2 = rows[2], &m3 = rows[3];
    TMat4 cofactors(Cross(m1, m2, m3), -Cross(m0, m2, m3), Cross(m0, m1, m3), -Cross(m0, m1, m2));
    // The first cofactor row already holds what Determinant would compute again.
    float det = Dot(cofactors.rows[0], m0);
    // Only an exact 0 is caught, which includes underflow: scaling three axes by 1e-16 gives
    // 1e-48, which a float cannot hold. A nearly singular matrix is still divided.
    if (det == 0.0f) return TMat4();
    return cofactors.Transpose() / det;
}

// Each pair of bounds must differ, or a division by zero results. With l = 0 and r = 800, x = 0
// maps to -1 and x = 800 to 1. Passing a bottom larger than the top makes y grow downwards.
TMat4 TMat4::Orthographic(float l, float r, float b, float t, float n, float f) {
    return {2.0f / (r - l),
            0,
            0,
            0,
            0,
            2.0f / (t - b),
            0,
            0,
            0,
            0,
            1.0f / (f - n),
            0,
            (l + r) / (l - r),
            (t + b) / (b - t),
            n / (n - f),
            1};
}

}  // namespace QN50

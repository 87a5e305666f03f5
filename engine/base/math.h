// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// Small value types shared by the renderer, sprites, windows and particles. All arithmetic is single
// precision. Matrices work on row vectors: a point is a row, it is multiplied from the left, and the
// translation sits in the last row (never transpose for the renderer).

struct TVec3;
struct TVec4;

struct TVec2 {
    float x = 0.0f, y = 0.0f;

    constexpr TVec2() = default;
    constexpr TVec2(float x_, float y_) : x(x_), y(y_) {}
    // The first two components of a longer vector.
    constexpr explicit TVec2(const TVec3& v);
    constexpr explicit TVec2(const TVec4& v);

    TVec2& operator+=(const TVec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    TVec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr TVec2 operator+(const TVec2& v) const { return {x + v.x, y + v.y}; }
    constexpr TVec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr TVec2 operator-() const { return {-x, -y}; }
};

struct TVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr TVec3() = default;
    constexpr TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
    // The first three components of a TVec4.
    constexpr explicit TVec3(const TVec4& v);

    TVec3& operator+=(const TVec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    TVec3& operator-=(const TVec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    TVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    TVec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr TVec3 operator+(const TVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr TVec3 operator-(const TVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr TVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr TVec3 operator-() const { return {-x, -y, -z}; }
    // Exact comparison of all components.
    constexpr bool operator==(const TVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const TVec3& v) const { return !(*this == v); }

    // Components by number: 0 x, 1 y, 2 z.
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

    float Length() const;
    // Divides by the length; a zero vector stays as it is.
    TVec3& Normalize();
};
static_assert(sizeof(TVec3) == 3 * sizeof(float), "arrays of TVec3 are read as packed floats");

constexpr TVec3 operator*(float s, const TVec3& v) {
    return v * s;
}
constexpr float Dot(const TVec3& a, const TVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr TVec3 Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct TVec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr TVec4() = default;
    constexpr TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr TVec4(const TVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    TVec4& operator+=(const TVec4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    TVec4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    TVec4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    constexpr TVec4 operator+(const TVec4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    constexpr TVec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr TVec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr TVec4 operator-() const { return {-x, -y, -z, -w}; }

    // Components by number: 0 x, 1 y, 2 z, 3 w.
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    float Length() const;
    // Divides by the length; a zero vector stays as it is.
    TVec4& Normalize();
};

constexpr TVec4 operator*(float s, const TVec4& v) {
    return v * s;
}
constexpr float Dot(const TVec4& a, const TVec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// The cross product of three vectors: (det(y,z,w), -det(x,z,w), det(x,y,w), -det(x,y,z)), where
// det(p,q,r) is the determinant of the 3 x 3 matrix whose rows are the p, q and r components of a, b, c.
TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c);

constexpr TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}
constexpr TVec2::TVec2(const TVec4& v) : x(v.x), y(v.y) {}
constexpr TVec3::TVec3(const TVec4& v) : x(v.x), y(v.y), z(v.z) {}

struct TPoint {
    int32_t x = 0, y = 0;

    constexpr TPoint() = default;
    constexpr TPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
};

struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    void Set(int32_t l, int32_t t, int32_t r, int32_t b) { *this = TRect(l, t, r, b); }
    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    // left <= x < right and top <= y < bottom.
    constexpr bool Contains(const TPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    // The smallest rectangle holding both.
    static TRect Union(const TRect& a, const TRect& b);
    // The overlap of both. There is no emptiness test: for disjoint rectangles the result has right below
    // left or bottom above top.
    static TRect Intersect(const TRect& a, const TRect& b);
};

struct TColor32;

// A colour of four float channels, nominally 0..1.
struct TColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr TColor() = default;
    constexpr TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Each byte divided by 255.
    explicit TColor(const TColor32& c);

    // Channels given as 0..255.
    void SetBytes(int red, int green, int blue, int alpha);
    // Hue (a fraction of a turn), saturation, lightness and alpha, all 0..1.
    static TColor FromHsl(float hue, float saturation, float lightness, float alpha);

    constexpr bool operator!=(const TColor& c) const { return r != c.r || g != c.g || b != c.b || a != c.a; }
};

// A packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
struct TColor32 {
    uint32_t value = 0;

    constexpr TColor32() = default;
    constexpr explicit TColor32(uint32_t packed) : value(packed) {}
    // Each argument masked to 8 bits.
    constexpr TColor32(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
        : value((alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF)) {}
    // Each channel times 255, truncated and held to 0..255 (NaN gives 0).
    explicit TColor32(const TColor& c);

    constexpr uint32_t GetAlpha() const { return value >> 24; }
    constexpr uint32_t GetRed() const { return (value >> 16) & 0xFF; }
    constexpr uint32_t GetGreen() const { return (value >> 8) & 0xFF; }
    constexpr uint32_t GetBlue() const { return value & 0xFF; }
    void SetAlpha(uint32_t alpha) { value = (value & 0x00FFFFFF) | (alpha & 0xFF) << 24; }
};

// 3 x 3 matrix for 2-D affine transforms: a point (x, y) is the row (x, y, 1); rows 0 and 1 hold the
// linear part, row 2 the translation.
struct TMat3 {
    TVec3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    constexpr TMat3() = default;
    constexpr TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22)
        : rows{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}
    // Nine values row by row.
    explicit TMat3(const float* values);

    // Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
    static TMat3 FromRotation(float radians);
    // Multiply the linear part by a rotation (a uniform scale); the translation row stays as it was.
    TMat3& Rotate(float radians);
    TMat3& Scale(float s);
    // The point (x, y, 1) times the matrix.
    TVec2 Transform(const TVec2& p) const;

    TMat3 operator*(const TMat3& m) const;
};

// 4 x 4 matrix on row vectors; row 3 holds the translation.
struct TMat4 {
    TVec4 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    constexpr TMat4() = default;
    constexpr TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : rows{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
    constexpr TMat4(const TVec4& r0, const TVec4& r1, const TVec4& r2, const TVec4& r3)
        : rows{r0, r1, r2, r3} {}
    explicit TMat4(const TVec4* fourRows);

    constexpr float At(int row, int column) const { return rows[row][column]; }
    constexpr float& At(int row, int column) { return rows[row][column]; }

    TMat4 operator*(const TMat4& m) const;
    TMat4 operator/(float s) const;
    TMat4& operator/=(float s);

    // The point (x, y, z, 1) times the matrix; no division by w.
    TVec3 TransformPoint(const TVec3& p) const;
    // The point as a column vector against the first three rows (matrices kept in column orientation).
    TVec3 TransformPointColumn(const TVec3& p) const;
    TMat4 Transpose() const;
    float Determinant() const;
    // The inverse; the identity when the determinant is exactly 0.
    TMat4 Inverse() const;
    // Off-centre orthographic projection, left-handed, depth 0 at near and 1 at far.
    static TMat4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
};

TVec4 operator*(const TVec4& v, const TMat4& m);
// The same as TMat4::TransformPointColumn.
inline TVec3 TransformAffine(const TMat4& m, const TVec3& p) {
    return m.TransformPointColumn(p);
}

inline constexpr TVec3 kVec3Zero{};
inline constexpr TVec4 kVec4Zero{};
inline constexpr TVec4 kQuatIdentity{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr TMat3 kMat3Identity{};
inline constexpr TMat4 kMat4Identity{};

}  // namespace QN50

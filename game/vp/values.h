// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"

// Small value types the vp layer passes around. Each is the engine value it extends, so it can be
// handed to the engine as it is; the references give the game the member names it uses.

// A point in pixels. `x` and `y` are the engine point's own fields.
class vpPoint : public QN50::TPoint {
public:
    int32_t& x;
    int32_t& y;

    vpPoint() : x(TPoint::x), y(TPoint::y) {}
    vpPoint(int32_t px, int32_t py) : TPoint(px, py), x(TPoint::x), y(TPoint::y) {}
    vpPoint(const QN50::TPoint& point) : TPoint(point), x(TPoint::x), y(TPoint::y) {}  // NOLINT: a view
    vpPoint(const vpPoint& other) : TPoint(other), x(TPoint::x), y(TPoint::y) {}
    vpPoint& operator=(const vpPoint& other) {
        TPoint::operator=(other);
        return *this;
    }
    virtual ~vpPoint() = default;
};

// A position in a sprite's space: x, y and a z that 2-D drawing keeps but does not use.
class vpV3d : public QN50::TVec3 {
public:
    float& x;
    float& y;
    float& z;

    vpV3d() : x(TVec3::x), y(TVec3::y), z(TVec3::z) {}
    vpV3d(float px, float py, float pz) : TVec3(px, py, pz), x(TVec3::x), y(TVec3::y), z(TVec3::z) {}
    vpV3d(const QN50::TVec3& v) : TVec3(v), x(TVec3::x), y(TVec3::y), z(TVec3::z) {}  // NOLINT: a view
    vpV3d(const vpV3d& other) : TVec3(other), x(TVec3::x), y(TVec3::y), z(TVec3::z) {}
    vpV3d& operator=(const vpV3d& other) {
        TVec3::operator=(other);
        return *this;
    }
    virtual ~vpV3d() = default;
};

// A colour of four channels in 0..1.
class vpCColourKV : public QN50::TColor {
public:
    vpCColourKV(float r, float g, float b, float a) : TColor(r, g, b, a) {}
    virtual ~vpCColourKV() = default;
};

// A packed 32-bit colour (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7), which is also the pixel
// writer of a locked texture: assigning a colour stores its packed value at the pixel cursor and ++ moves
// the cursor on by one pixel. vpITexture::Lock sets the cursor to the first pixel.
class vpCColour32KV : public QN50::TColor32 {
public:
    vpCColour32KV() = default;
    vpCColour32KV(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : TColor32(r, g, b, a) {}
    virtual ~vpCColour32KV() = default;

    vpCColour32KV(const vpCColour32KV& other) : TColor32(other) {}
    // The pixel writer (Colour32OutputIterator): with a cursor, stores the colour's packed value at the
    // cursor; without one the colour is taken as a value.
    vpCColour32KV& operator=(const QN50::TColor32& colour) {
        if (m_cursor) {
            *m_cursor = colour.value;
        } else {
            value = colour.value;
        }
        return *this;
    }
    vpCColour32KV& operator=(const vpCColour32KV& colour) {
        return *this = static_cast<const TColor32&>(colour);
    }
    vpCColour32KV& operator++() {
        ++m_cursor;
        return *this;
    }

    void SetCursor(uint32_t* pixel) { m_cursor = pixel; }
    uint32_t* GetCursor() const { return m_cursor; }

private:
    uint32_t* m_cursor = nullptr;
};

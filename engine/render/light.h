// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"

namespace QN50 {

// A light as effects hand it to the back end: light i of the pending state becomes device light i.
struct TLight {
    enum EType : int32_t { kDirectional = 0, kPoint = 1, kSpot = 2 };

    // White diffuse with alpha 0, no specular or ambient part, pointing along +z, unlimited range
    // (the square root of the largest float), enabled.
    TLight();

    int32_t type;
    TColor diffuse;
    TColor specular;
    TColor ambient;
    TVec3 position;
    TVec3 direction;
    float range;
    // Kept for the 3-D effects' records; the device light always gets a falloff of 1.
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;  // spot inner cone, radians
    float phi;    // spot outer cone, radians
    bool enabled;

    // Every field compared exactly.
    bool operator==(const TLight& other) const;
    bool operator!=(const TLight& other) const { return !(*this == other); }
};

// The device material: the colours the lit vertices take and the specular power.
struct TMaterial {
    TColor diffuse;
    TColor ambient;
    TColor specular;
    TColor emissive;
    float power = 0.0f;

    bool operator==(const TMaterial& other) const;
    bool operator!=(const TMaterial& other) const { return !(*this == other); }
};

}  // namespace QN50

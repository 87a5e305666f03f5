// SPDX-License-Identifier: MIT
#include "engine/render/light.h"

#include <cfloat>
#include <cmath>

namespace QN50 {

namespace {

// Gives a new light its starting values and compares lights and materials field by field. Two of
// them are equal when every colour, vector and number matches with no tolerance, so a NaN in a
// float field makes a light unequal even to itself.
bool SameColor(const TColor& a, const TColor& b) {
    return !(a != b);
}

}  // namespace

// The range, about 1.8e19, is the largest that can still be squared without overflowing to
// infinity. Specular and ambient are absent from the list and take TColor's own default.
TLight::TLight()
    : type(kDirectional),
      diffuse(1.0f, 1.0f, 1.0f, 0.0f),
      position(0.0f, 0.0f, 0.0f),
      direction(0.0f, 0.0f, 1.0f),
      range(std::sqrt(FLT_MAX)),
      falloff(0.0f),
      attenuation0(0.0f),
      attenuation1(0.0f),
      attenuation2(0.0f),
      theta(0.0f),
      phi(0.0f),
      enabled(true) {}

bool TLight::operator==(const TLight& other) const {
    return type == other.type && SameColor(diffuse, other.diffuse) && SameColor(specular, other.specular) &&
           SameColor(ambient, other.ambient) && position == other.position && direction == other.direction &&
           range == other.range && falloff == other.falloff && attenuation0 == other.attenuation0 &&
           attenuation1 == other.attenuation1 && attenuation2 == other.attenuation2 && theta == other.theta &&
           phi == other.phi && enabled == other.enabled;
}

bool TMaterial::operator==(const TMaterial& other) const {
    return SameColor(diffuse, other.diffuse) && SameColor(ambient, other.ambient) &&
           SameColor(specular, other.specular) && SameColor(emissive, other.emissive) && power == other.power;
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

// Values of the model files' math, colour and material messages to and from the engine's types. Readers
// pass a message's field whether it is present or not: an absent field reads as its type's default
// instance, so an absent matrix is all zeros and an absent quaternion (0, 0, 0, 0), never the identity.
// Writers mark every field they set present.

#include <cstdint>

#include <string>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/light.h"

namespace QnProtoBuf {
class Vec2;
class Vec3;
class Vec4;
class Quat;
class Mat4;
class Color;
class Material;
}  // namespace QnProtoBuf

namespace QN50 {

// A string field (bytes, taken as UTF-8).
TString FromP3d(const std::string& text);

void FromP3d(const QnProtoBuf::Vec2& message, TVec2& out);
void FromP3d(const QnProtoBuf::Vec3& message, TVec3& out);
void FromP3d(const QnProtoBuf::Vec4& message, TVec4& out);
// The quaternion's value (x, y, z, w with w the scalar part).
void FromP3d(const QnProtoBuf::Quat& message, TVec4& out);
// row1..row4 become rows 0..3.
void FromP3d(const QnProtoBuf::Mat4& message, TMat4& out);
// The packed value as it is.
void FromP3d(const QnProtoBuf::Color& message, TColor32& out);
// Each byte divided by 255.
void FromP3d(const QnProtoBuf::Color& message, TColor& out);
// The four colours paired by meaning (the file orders them ambient, emissive, diffuse, specular).
void FromP3d(const QnProtoBuf::Material& message, TMaterial& out);

void ToP3d(const TVec2& value, QnProtoBuf::Vec2& out);
void ToP3d(const TVec3& value, QnProtoBuf::Vec3& out);
void ToP3d(const TVec4& value, QnProtoBuf::Vec4& out);
void ToP3d(const TVec4& quaternion, QnProtoBuf::Quat& out);
void ToP3d(const TMat4& value, QnProtoBuf::Mat4& out);
void ToP3d(const TColor32& value, QnProtoBuf::Color& out);
// Each channel held to 0..1, times 255 and truncated: 0.5 packs to 127.
void ToP3d(const TColor& value, QnProtoBuf::Color& out);
// All five fields are written, zero colours included.
void ToP3d(const TMaterial& value, QnProtoBuf::Material& out);

// The file's primitive types (1 triangle list, 2 fan, 3 strip, 4 line list, 5 line strip, 6 point list)
// and the engine's (TRenderer::EPrimitive). Reading maps an unknown value to a triangle fan, writing to
// the file's fan.
int32_t PrimitiveTypeFromP3d(int32_t fileValue);
int32_t PrimitiveTypeToP3d(int32_t primitiveType);

}  // namespace QN50

// SPDX-License-Identifier: MIT
#include "engine/model/p3d_convert.h"

#include "engine/render/proto/mat.pb.h"
#include "engine/render/proto/material.pb.h"
#include "engine/render/proto/quat.pb.h"

namespace QN50 {

// Copies values field by field between the model files' protobuf messages and the engine's math,
// colour and material types. The larger overloads are built from the smaller ones: a material
// converts its four colours, each colour goes through the packed TColor32, and a matrix converts
// four Vec4 rows. Nothing is range-checked or normalised on reading, and no state is kept.
// Primitive types are plain numbers that go through two lookup tables instead.
TString FromP3d(const std::string& text) {
    return TString(text.data(), static_cast<int32_t>(text.size()));
}

void FromP3d(const QnProtoBuf::Vec2& message, TVec2& out) {
    out = TVec2(message.x(), message.y());
}

void FromP3d(const QnProtoBuf::Vec3& message, TVec3& out) {
    out = TVec3(message.x(), message.y(), message.z());
}

void FromP3d(const QnProtoBuf::Vec4& message, TVec4& out) {
    out = TVec4(message.x(), message.y(), message.z(), message.w());
}

void FromP3d(const QnProtoBuf::Quat& message, TVec4& out) {
    FromP3d(message.value(), out);
}

void FromP3d(const QnProtoBuf::Mat4& message, TMat4& out) {
    FromP3d(message.row1(), out.rows[0]);
    FromP3d(message.row2(), out.rows[1]);
    FromP3d(message.row3(), out.rows[2]);
    FromP3d(message.row4(), out.rows[3]);
}

void FromP3d(const QnProtoBuf::Color& message, TColor32& out) {
    out = TColor32(message.argb());
}

// Going through packed bytes makes a round trip inexact: 0.5 is written as 127 and comes back as
// about 0.498.
void FromP3d(const QnProtoBuf::Color& message, TColor& out) {
    out = TColor(TColor32(message.argb()));
}

void FromP3d(const QnProtoBuf::Material& message, TMaterial& out) {
    FromP3d(message.diffuse(), out.diffuse);
    FromP3d(message.ambient(), out.ambient);
    FromP3d(message.specular(), out.specular);
    FromP3d(message.emissive(), out.emissive);
    out.power = message.power();
}

void ToP3d(const TVec2& value, QnProtoBuf::Vec2& out) {
    out.set_x(value.x);
    out.set_y(value.y);
}

void ToP3d(const TVec3& value, QnProtoBuf::Vec3& out) {
    out.set_x(value.x);
    out.set_y(value.y);
    out.set_z(value.z);
}

void ToP3d(const TVec4& value, QnProtoBuf::Vec4& out) {
    out.set_x(value.x);
    out.set_y(value.y);
    out.set_z(value.z);
    out.set_w(value.w);
}

void ToP3d(const TVec4& quaternion, QnProtoBuf::Quat& out) {
    // The message wraps its four numbers in a Vec4, and mutable_value creates that inner message
    // when it is not there yet.
    ToP3d(quaternion, *out.mutable_value());
}

void ToP3d(const TMat4& value, QnProtoBuf::Mat4& out) {
    ToP3d(value.rows[0], *out.mutable_row1());
    ToP3d(value.rows[1], *out.mutable_row2());
    ToP3d(value.rows[2], *out.mutable_row3());
    ToP3d(value.rows[3], *out.mutable_row4());
}

void ToP3d(const TColor32& value, QnProtoBuf::Color& out) {
    out.set_argb(value.value);
}

void ToP3d(const TColor& value, QnProtoBuf::Color& out) {
    // TColor32 holds each channel to 0..255 (the packed bytes could not hold more).
    ToP3d(TColor32(value), out);
}

void ToP3d(const TMaterial& value, QnProtoBuf::Material& out) {
    ToP3d(value.diffuse, *out.mutable_diffuse());
    ToP3d(value.emissive, *out.mutable_emissive());
    ToP3d(value.ambient, *out.mutable_ambient());
    ToP3d(value.specular, *out.mutable_specular());
    out.set_power(value.power);
}

// The engine's primitive type of file values 1..6, and the file's of engine values 1..5.
constexpr int32_t kEngineOfFile[] = {4, 6, 5, 2, 3, 1};
// The two tables must stay inverse to each other: file value 3 gives kEngineOfFile[2] = 5, and
// engine value 5 gives kFileOfEngine[4] = 3.
constexpr int32_t kFileOfEngine[] = {6, 4, 5, 1, 3};

int32_t PrimitiveTypeFromP3d(int32_t fileValue) {
    // The range is tested before the table is indexed, so 0, 7 or a negative value gives 6 without
    // reading outside it.
    return fileValue >= 1 && fileValue <= 6 ? kEngineOfFile[fileValue - 1] : 6;
}

int32_t PrimitiveTypeToP3d(int32_t primitiveType) {
    // A triangle fan (engine 6) and anything unknown are the file's fan.
    return primitiveType >= 1 && primitiveType <= 5 ? kFileOfEngine[primitiveType - 1] : 2;
}

}  // namespace QN50

// SPDX-License-Identifier: MIT
// Values of the model files to and from the engine's types: absent fields, row order, colour packing,
// materials paired by meaning, primitive numbering.
#include "engine/model/p3d_convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/proto/mat.pb.h"
#include "engine/render/proto/material.pb.h"
#include "engine/render/proto/quat.pb.h"

namespace QN50 {
namespace {

// Checks the conversions between the model file's protobuf messages and the engine's vectors,
// matrices, colours and materials, with FromP3d reading a message into an engine value and ToP3d
// writing one. The tests fill a value with distinct components, convert it and look at single
// fields of the message before converting back, so a swap made in both directions cannot hide
// behind a correct round trip. Colours are the lossy part, since each channel shrinks to a byte.
// SameColor is built on TColor's != operator.
bool SameColor(const TColor& a, const TColor& b) {
    return !(a != b);
}

TEST(P3dConvert, AbsentFieldsReadAsZeros) {
    QnProtoBuf::Quat quaternion;  // no value: not the identity quaternion
    // The nines show that FromP3d overwrites each component: an untouched q would add up to 36.
    TVec4 q(9, 9, 9, 9);
    FromP3d(quaternion, q);
    EXPECT_EQ(q.x + q.y + q.z + q.w, 0.0f);

    TMat4 m;  // the identity, overwritten by the all-zero default instance
    FromP3d(QnProtoBuf::Mat4::default_instance(), m);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.At(r, c), 0.0f) << r << "," << c;
    }

    QnProtoBuf::Material file;
    file.set_power(0);
    // The bytes run alpha, red, green, blue, so 0x33 is red and the leading 0xFF gives the alpha
    // of 1 expected below.
    file.mutable_ambient()->set_argb(0xFF336699);
    TMaterial material;
    material.diffuse = TColor(1, 1, 1, 1);
    material.power = 5;
    FromP3d(file, material);
    EXPECT_TRUE(SameColor(material.diffuse, TColor())) << "no diffuse is (0, 0, 0, 0)";
    EXPECT_TRUE(SameColor(material.ambient, TColor(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1)));
    EXPECT_EQ(material.power, 0.0f);
}

TEST(P3dConvert, MatricesGoRowByRowAndComeBackExactly) {
    // No entry is zero, so one that the conversion skipped would differ from the zeroed matrix it
    // is read back into.
    TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f, -13, 14, 1e-3f, 16);
    QnProtoBuf::Mat4 file;
    ToP3d(m, file);
    EXPECT_TRUE(file.IsInitialized());
    EXPECT_EQ(file.row1().w(), 4);
    EXPECT_EQ(file.row4().x(), -13) << "row4 holds the translation row";
    TMat4 back{TVec4(), TVec4(), TVec4(), TVec4()};
    FromP3d(file, back);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(back.At(r, c), m.At(r, c));
    }

    QnProtoBuf::Quat quaternion;
    ToP3d(TVec4(0.5f, -0.5f, 0.25f, 0.75f), quaternion);
    TVec4 q;
    FromP3d(quaternion, q);
    EXPECT_EQ(q.y, -0.5f);
    EXPECT_EQ(q.w, 0.75f) << "w stays the scalar part";
}

TEST(P3dConvert, ColoursPackAsBytes) {
    struct TCase {
        TColor color;
        uint32_t argb;
    };
    // For example 0.5 x 255 is 127.5, which is cut to 127 or 0x7F, and 0.999 x 255 is 254.7, which
    // becomes 0xFE.
    const TCase cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFF},
        {{1, 0, 0, 1}, 0xFFFF0000},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0x7F7F7F7F},  // truncated, never rounded up
        {{0, 0, 1, 0}, 0x000000FF},
        {{2, -1, 0.999f, 1.5f}, 0xFFFF00FE},  // held to 0..1 before packing
    };
    for (const TCase& test : cases) {
        QnProtoBuf::Color file;
        ToP3d(test.color, file);
        EXPECT_TRUE(file.has_argb());
        EXPECT_EQ(file.argb(), test.argb) << std::hex << test.argb;
    }

    // A round trip never raises a channel and lowers it by less than 1/255.
    const TColor original(0.3f, 0.61f, 0.999f, 0.02f);
    QnProtoBuf::Color file;
    ToP3d(original, file);
    TColor back;
    FromP3d(file, back);
    const float before[] = {original.r, original.g, original.b, original.a};
    const float after[] = {back.r, back.g, back.b, back.a};
    for (int i = 0; i < 4; ++i) {
        // Red 0.3 packs as 76 and comes back as 76 / 255, about 0.298.
        EXPECT_LE(after[i], before[i]);
        EXPECT_LT(before[i] - after[i], 1.0f / 255.0f);
    }
    TColor32 packed;
    FromP3d(file, packed);
    EXPECT_EQ(packed.value, file.argb());
}

TEST(P3dConvert, MaterialsArePairedByMeaning) {
    // Each colour lights different channels, so two exchanged fields would show in the packed
    // values.
    TMaterial material;
    material.diffuse = TColor(1, 0, 0, 1);
    material.ambient = TColor(0, 1, 0, 1);
    material.specular = TColor(0, 0, 1, 1);
    material.emissive = TColor(1, 1, 1, 0);
    material.power = 8;
    QnProtoBuf::Material file;
    ToP3d(material, file);
    EXPECT_EQ(file.diffuse().argb(), 0xFFFF0000u);
    EXPECT_EQ(file.ambient().argb(), 0xFF00FF00u);
    EXPECT_EQ(file.specular().argb(), 0xFF0000FFu);
    EXPECT_EQ(file.emissive().argb(), 0x00FFFFFFu);
    EXPECT_EQ(file.power(), 8);
    TMaterial back;
    FromP3d(file, back);
    EXPECT_EQ(back, material);

    QnProtoBuf::Material zeros;
    ToP3d(TMaterial(), zeros);
    EXPECT_TRUE(zeros.has_ambient() && zeros.has_emissive() && zeros.has_diffuse() && zeros.has_specular() &&
                zeros.has_power())
        << "zero colours are written too";
    EXPECT_EQ(zeros.diffuse().argb(), 0u);
}

TEST(P3dConvert, PrimitiveTypes) {
    // File 1..6: triangle list, fan, strip, line list, line strip, point list.
    const int32_t engineOf[] = {4, 6, 5, 2, 3, 1};
    // The table is indexed by file - 1: file type 2, a fan, pairs with engine value 6.
    for (int32_t file = 1; file <= 6; ++file) {
        EXPECT_EQ(PrimitiveTypeFromP3d(file), engineOf[file - 1]) << file;
        EXPECT_EQ(PrimitiveTypeToP3d(engineOf[file - 1]), file) << file;
    }
    // Values outside 1..6 fall back to the fan on both sides, which is 6 in the engine and 2 in
    // the file.
    for (int32_t other : {0, 7, -1, 100}) {
        EXPECT_EQ(PrimitiveTypeFromP3d(other), 6) << other;
        EXPECT_EQ(PrimitiveTypeToP3d(other), 2) << other;
    }
}

}  // namespace
}  // namespace QN50

// SPDX-License-Identifier: MIT
// The normalisation cube map's faces: each texel holds the unit direction through it, and the back end
// fills the cube's faces in the device's order from the images it registers as the program's own files.
#include "engine/render/normalisation_cube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/files/file.h"

#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"

namespace QN50 {
namespace {

// The direction a texel stores, back in -1..1.
void Decode(uint32_t texel, float* x, float* y, float* z) {
    const auto unpack = [](uint32_t byte) { return static_cast<float>(byte) / 255.0f * 2.0f - 1.0f; };
    *x = unpack((texel >> 16) & 0xFF);
    *y = unpack((texel >> 8) & 0xFF);
    *z = unpack(texel & 0xFF);
}

TEST(NormalisationCubeTest, EveryTexelHoldsTheUnitDirectionThroughIt) {
    // The axis each face points along, and which way its rows and columns run.
    struct TFace {
        int32_t axis;  // 0 x, 1 y, 2 z
        float sign;
    };
    const TFace faces[kNormalisationCubeFaces] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    for (int32_t face = 0; face < kNormalisationCubeFaces; ++face) {
        SCOPED_TRACE(kNormalisationImageNames[face]);
        const std::vector<uint32_t> pixels = ComputeNormalisationFace(face);
        ASSERT_EQ(pixels.size(), 128u * 128u);
        for (size_t i = 0; i < pixels.size(); i += 97) {
            float v[3];
            Decode(pixels[i], &v[0], &v[1], &v[2]);
            EXPECT_EQ(pixels[i] >> 24, 255u);
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 0.02f);
            // The face's own axis carries the largest component, with the face's sign.
            const float along = v[faces[face].axis] * faces[face].sign;
            EXPECT_GE(along + 0.01f, std::fabs(v[(faces[face].axis + 1) % 3]));
            EXPECT_GE(along + 0.01f, std::fabs(v[(faces[face].axis + 2) % 3]));
        }
    }
    // The centre of the negative x face points along -x: about (0, 127, 127).
    const uint32_t centre = ComputeNormalisationFace(1)[64 * 128 + 64];
    EXPECT_EQ((centre >> 16) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF), 127, 1);
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), 127, 1);
    // Orientation as the device addresses faces: on +x the first column looks towards +z, the top row +y.
    float x, y, z;
    Decode(ComputeNormalisationFace(0)[64 * 128 + 0], &x, &y, &z);
    EXPECT_GT(z, 0.6f);
    EXPECT_NEAR(y, 0.0f, 0.02f);
    Decode(ComputeNormalisationFace(0)[0 * 128 + 64], &x, &y, &z);
    EXPECT_GT(y, 0.6f);
    EXPECT_NEAR(z, 0.0f, 0.02f);
}

TEST(NormalisationCubeTest, TheBackEndFillsEachFaceFromItsRegisteredImage) {
    shim::gfx::TRecordingPair pair = shim::gfx::CreateRecordingDevice(64, 64);
    ASSERT_TRUE(TDxTextureData::SelectFormats(*pair.system, 0, shim::gfx::D3DDEVTYPE_HAL,
                                              shim::gfx::D3DFMT_X8R8G8B8));
    TRendererImpl backEnd;
    backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(ReadNormalisationImage("normalize_posx.png", &pixels)) << "registered by the first build";
    backEnd.OnDeviceChange(TRendererImpl::kDeviceResetting);
    backEnd.OnDeviceChange(TRendererImpl::kDeviceNormal);
    EXPECT_TRUE(backEnd.HasNormalisationCubeMap());

    // Every face, in the device's order, from its image; the images are PNG files of the formula's texels.
    const std::vector<shim::gfx::TGfxCall> locks = pair.system->Log().Named("CubeTexture::LockRect");
    ASSERT_EQ(locks.size(), 6u);
    for (int32_t face = 0; face < kNormalisationCubeFaces; ++face) {
        SCOPED_TRACE(kNormalisationImageNames[face]);
        EXPECT_EQ(locks[face].args[1], face);
        ASSERT_TRUE(ReadNormalisationImage(kNormalisationImageNames[face], &pixels));
        EXPECT_EQ(pixels, ComputeNormalisationFace(face));
    }
    uint8_t signature[8] = {};
    TFile* file = FileOpen("normalize_negz.png", kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileRead(file, signature, 8), 8u);
    FileClose(file);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');
}

}  // namespace
}  // namespace QN50

// SPDX-License-Identifier: MIT
// Silhouette bands of meshes seen by a camera at the origin looking along +z, with an identity projection
// onto a 100 x 100 viewport: a point (x, y) lands on pixel ((x + 1) 50, (1 - y) 50).
#include "engine/render/silhouette.h"

#include <gtest/gtest.h>

#include <vector>

namespace QN50 {
namespace {

// A vertex whose facing value is +1 (normal along the view ray) or -1 (against it).
TNormalVertex Facing(float x, float y, float z, float sign) {
    TVec3 ray(x, y, z);
    ray.Normalize();
    return {TVec3(x, y, z), ray * sign, 0.0f, 0.0f};
}

// A triangle with facing values (-1, 1, 1), seen around (cx, cy) at depth 5: its band runs between the
// midpoints of its first and third edges.
void AddCrossingTriangle(std::vector<TNormalVertex>& mesh, float cx, float cy) {
    mesh.push_back(Facing(cx, cy + 0.1f, 5, -1));
    mesh.push_back(Facing(cx - 0.1f, cy - 0.1f, 5, 1));
    mesh.push_back(Facing(cx + 0.1f, cy - 0.1f, 5, 1));
}

TSilhouette Camera(float width) {
    return TSilhouette(width, TColor(1, 0, 0, 1), TMat4(), TMat4(), TMat4(), TRect(0, 0, 100, 100));
}

TEST(Silhouette, MeshFacingOneWayEmitsNothing) {
    TSilhouette silhouette = Camera(2);
    const std::vector<TNormalVertex> mesh = {Facing(0, 0, 5, 1),  Facing(1, 0, 5, 1),  Facing(0, 1, 5, 1),
                                             Facing(0, 0, 5, -1), Facing(1, 0, 5, -1), Facing(0, 1, 5, -1)};
    int32_t emitted = -1;
    EXPECT_NE(silhouette.FindEdges(mesh.data(), 6, nullptr, 0, &emitted), nullptr);
    EXPECT_EQ(emitted, 0);
    EXPECT_GE(TSilhouette::GetFacingCapacity(), 6);
    emitted = 7;
    EXPECT_EQ(silhouette.FindEdges(mesh.data(), 0, nullptr, 0, &emitted), nullptr);
    EXPECT_EQ(emitted, 7);
}

TEST(Silhouette, BandRunsBetweenTheEdgeMidpoints) {
    TSilhouette silhouette = Camera(2);
    const std::vector<TNormalVertex> mesh = {Facing(0, 0, 5, -1), Facing(2, 0, 5, 1), Facing(0, 2, 5, 1)};
    int32_t emitted = 0;
    const TColorVertex* band = silhouette.FindEdges(mesh.data(), 3, nullptr, 0, &emitted);
    ASSERT_EQ(emitted, 6);
    // Midpoints (1, 0) and (0, 1) project to (100, 50) and (50, 0); the band is 2 pixels wide across them.
    const float h = 0.70710678f;
    const float expected[6][2] = {{100 - h, 50 + h}, {100 + h, 50 - h}, {50 + h, 0 - h},
                                  {50 + h, 0 - h},   {50 - h, 0 + h},   {100 - h, 50 + h}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(band[i].position.x, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(band[i].position.y, expected[i][1], 1e-3) << i;
        EXPECT_NEAR(band[i].position.z, 5.0f, 1e-5) << i;
        EXPECT_EQ(band[i].color, 0xFFFF0000u);
        EXPECT_EQ(band[i].u, 0.0f);
    }
}

TEST(Silhouette, BandAlongTheScreenXAxisIsTheLineWidthHigh) {
    TSilhouette silhouette = Camera(4);
    const std::vector<TNormalVertex> mesh = {Facing(0, 1, 5, -1), Facing(-1, -1, 5, 1), Facing(1, -1, 5, 1)};
    const uint16_t indices[] = {0, 1, 2, 0, 1, 9};  // the second triangle names a missing vertex
    int32_t emitted = 0;
    const TColorVertex* band = silhouette.FindEdges(mesh.data(), 3, indices, 6, &emitted);
    ASSERT_EQ(emitted, 6);
    EXPECT_NEAR(band[0].position.x, 25, 1e-3);
    EXPECT_NEAR(band[2].position.x, 75, 1e-3);
    float top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < 6; ++i) {
        top = std::min(top, band[i].position.y);
        bottom = std::max(bottom, band[i].position.y);
    }
    EXPECT_NEAR(top, 48, 1e-3);
    EXPECT_NEAR(bottom, 52, 1e-3);
}

TEST(Silhouette, OutputGrowsByHalfAgainKeepingWhatItHolds) {
    TSilhouette silhouette = Camera(1);
    std::vector<TNormalVertex> mesh;
    for (int i = 0; i < 8; ++i) AddCrossingTriangle(mesh, -0.8f + 0.2f * i, 0);
    int32_t emitted = 0;
    const TColorVertex* eight = silhouette.FindEdges(mesh.data(), 24, nullptr, 0, &emitted);
    EXPECT_EQ(emitted, 48);
    EXPECT_EQ(TSilhouette::GetOutputCapacity(), TSilhouette::kInitialOutputCapacity);
    const TColorVertex first = eight[0];

    AddCrossingTriangle(mesh, 0.8f, 0.5f);
    const TColorVertex* nine = silhouette.FindEdges(mesh.data(), 27, nullptr, 0, &emitted);
    EXPECT_EQ(emitted, 54);
    EXPECT_EQ(TSilhouette::GetOutputCapacity(), 81);
    EXPECT_EQ(nine[0].position, first.position);
    // 24 vertices made room for 36; 27 fit.
    EXPECT_EQ(TSilhouette::GetFacingCapacity(), 36);
}

TEST(Silhouette, EyeComesFromTheInverseOfWorldAndView) {
    // A triangle in the plane z = 0 with normals along z: seen from inside its plane every facing value
    // is 0 (no band); moved 5 along z by the world, the camera sees one vertex turned away.
    const std::vector<TNormalVertex> mesh = {{TVec3(0, 1, 0), TVec3(0, 0, -1), 0, 0},
                                             {TVec3(-1, -1, 0), TVec3(0, 0, 1), 0, 0},
                                             {TVec3(1, -1, 0), TVec3(0, 0, 1), 0, 0}};
    int32_t emitted = -1;
    TSilhouette plain = Camera(2);
    plain.FindEdges(mesh.data(), 3, nullptr, 0, &emitted);
    EXPECT_EQ(emitted, 0);

    TMat4 world;
    world.rows[3] = TVec4(0, 0, 5, 1);
    TSilhouette moved(2, TColor(1, 1, 1, 1), world, TMat4(), TMat4(), TRect(0, 0, 100, 100));
    const TColorVertex* band = moved.FindEdges(mesh.data(), 3, nullptr, 0, &emitted);
    ASSERT_EQ(emitted, 6);
    EXPECT_NEAR(band[0].position.z, 5.0f, 1e-5);
    EXPECT_NEAR(band[1].position.y - band[0].position.y, 2, 1e-3);
}

}  // namespace
}  // namespace QN50

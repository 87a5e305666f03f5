// SPDX-License-Identifier: MIT
// The particle pool and the 2-D particle renderer's quads, without a device.
#include "engine/render/particle_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/particle_collection.h"
#include "tests/engine/base/base_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace QN50 {
namespace {

using ParticleRenderer = qntest::FreshEngineBase;

// Walks the live list from front to back and returns each record's index in the pool, so the
// checks below cover the order as well as the membership.
std::vector<int32_t> LiveIndices(const TParticleCollection& collection) {
    std::vector<int32_t> indices;
    const TParticleList live = collection.GetLiveList();
    for (auto it = live.begin(); it != live.end(); ++it) indices.push_back(it.GetIndex());
    return indices;
}

TEST(ParticleCollection, RecordsMoveBetweenTheFreeAndTheLiveList) {
    TParticleCollection collection;
    // Without a capacity there is no record to hand out, so Add returns null.
    EXPECT_EQ(collection.Add(), nullptr);
    std::vector<float> storage(4 * 3);
    ASSERT_TRUE(collection.SetCapacity(4, 3, storage.data()));
    // The stride counts bytes: 3 floats of 4 bytes each.
    EXPECT_EQ(collection.GetStride(), 12);
    // The last record is handed out first; the newest particle is at the front.
    EXPECT_EQ(collection.Add(), &storage[9]);
    EXPECT_EQ(collection.Add(), &storage[6]);
    EXPECT_EQ(collection.Add(), &storage[3]);
    // Records 3, 2 and 1 were taken in that order, each put in front of the last.
    EXPECT_EQ(LiveIndices(collection), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(collection.GetCount(), 3);

    // Freeing the middle one keeps the others in order and hands it out next.
    const TParticleList live = collection.GetLiveList();
    auto it = live.begin();
    // One step from the front, record 1, reaches record 2, whose floats start at storage[6].
    ++it;
    collection.Free(it);
    EXPECT_EQ(LiveIndices(collection), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(collection.Add(), &storage[6]);
    EXPECT_EQ(collection.Add(), &storage[0]);
    // All four records are live now, so a full pool answers null and its count stays at 4.
    EXPECT_EQ(collection.Add(), nullptr);
    EXPECT_EQ(collection.GetCount(), 4);
    // Record 2 came back at the front, not in its old place between 1 and 3, and record 0 followed
    // it.
    EXPECT_EQ(LiveIndices(collection), (std::vector<int32_t>{0, 2, 1, 3}));

    // Freeing every particle while walking the list.
    const TParticleList all = collection.GetLiveList();
    for (auto walk = all.begin(); walk != all.end();) {
        const auto current = walk;
        // The step comes before Free, because a freed record leaves the live list and can no
        // longer lead to the next live one.
        ++walk;
        collection.Free(current);
    }
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_TRUE(collection.HasFree());

    // A new capacity drops everything; an owned pool is made when no storage is given.
    collection.Add();
    ASSERT_TRUE(collection.SetCapacity(2, 5, nullptr));
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_NE(collection.Add(), nullptr);
    // A negative capacity is refused and also drops the pool of 2 made above, leaving a capacity
    // of 0.
    EXPECT_FALSE(collection.SetCapacity(-1, 5, nullptr));
    EXPECT_EQ(collection.GetCapacity(), 0);
    collection.Clear();
    EXPECT_EQ(collection.GetStride(), 0);
}

TEST_F(ParticleRenderer, SharedArraysGrowForTwiceTheLargestPool) {
    auto first = std::make_unique<T2dParticleRenderer>();
    first->EnsureCapacity(100);
    // 100 particles doubled are 200 quads, with 4 vertices and 6 indices each.
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 800);
    EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 1200);
    {
        // The arrays belong to all renderers together: this one's 300 particles grow them to 600
        // quads, and they keep that size after it is destroyed, as the first is still alive.
        T2dParticleRenderer second;
        second.EnsureCapacity(300);
        EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 2400);
        EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 3600);
    }
    // A smaller request never shrinks the arrays.
    first->EnsureCapacity(50);
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 2400);
    // Corners carry their texture coordinates; indices make two triangles of each quad.
    const TColorVertex* v = T2dParticleRenderer::GetSharedVertices();
    // Vertices 5 and 6 are corners 1 and 2 of the second quad, its top right and bottom left.
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[5].v, 0.0f);
    EXPECT_EQ(v[6].u, 0.0f);
    EXPECT_EQ(v[6].v, 1.0f);
    // The last renderer to go releases the arrays, so v must not be read after this.
    first.reset();
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 0);
    EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 0);

    // 16-bit indices reach one draw's worth of quads, however large the pool.
    T2dParticleRenderer big;
    big.EnsureCapacity(20000);
    // The vertices still grow in full, 20000 * 2 * 4, while the indices stop at the limit instead
    // of reaching 240000.
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 160000);
    EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), T2dParticleRenderer::kMaxQuadsPerDraw * 6);
}

TEST_F(ParticleRenderer, BrokenIndexedVerticesWriteSixCornersAQuad) {
    // Set before the renderer is constructed, which reports the setting straight away.
    SetConfig("brokenindexedverts", "1");
    T2dParticleRenderer renderer;
    EXPECT_TRUE(renderer.HasBrokenIndexedVertices());
    renderer.EnsureCapacity(10);
    // Without indices the shared corners are repeated: 10 * 2 quads of 6 vertices.
    EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 120);
    EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 0);
    const float record[10] = {10, 20, 0, -1, 1, 1, 1, 1, 1, 0};
    TColorVertex quad[6];
    renderer.BuildQuad(quad, record, TVec3(), 1.0f);
    // With no texture set the quad is one pixel square around (10, 20). Its vertices are corners
    // 0, 1, 2 and then 1, 3, 2 of the four-corner form.
    const float corners[6][2] = {{9.5f, 19.5f},  {10.5f, 19.5f}, {9.5f, 20.5f},
                                 {10.5f, 19.5f}, {10.5f, 20.5f}, {9.5f, 20.5f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(quad[i].position.x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(quad[i].position.y, corners[i][1]) << i;
    }
}

TEST_F(ParticleRenderer, QuadsFollowPositionUpScaleAndColour) {
    T2dParticleRenderer renderer;
    auto texture = std::make_shared<test::TFakeTexture>(nullptr, 16, 8);
    renderer.SetTexture(texture);
    EXPECT_EQ(renderer.GetSize().x, 16.0f);
    // Taking the texture away keeps its 16 x 8 size, which the quads below are built from.
    renderer.SetTexture(nullptr);
    EXPECT_EQ(renderer.GetSize().y, 8.0f);

    // pUp (1, 0): the texture's top edge points to +x; corner 0 lands at (px + 4, py - 8).
    const float turned[10] = {100, 50, 1, 0, 1, 1, 1, 1, 0.5f, 0};
    TColorVertex quad[4];
    renderer.BuildQuad(quad, turned, TVec3(0, 0, 0.25f), 1.0f);
    // Half the height, 4, goes along up (1, 0) and half the width, 8, along the perpendicular (0,
    // 1), so corner 3 lies opposite at (96, 58).
    EXPECT_FLOAT_EQ(quad[0].position.x, 104);
    EXPECT_FLOAT_EQ(quad[0].position.y, 42);
    EXPECT_FLOAT_EQ(quad[3].position.x, 96);
    EXPECT_FLOAT_EQ(quad[3].position.y, 58);
    EXPECT_FLOAT_EQ(quad[0].position.z, 0.25f);
    // 0.5 * 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(quad[0].color >> 24, 127u);
    EXPECT_EQ(quad[0].color & 0xFFFFFF, 0xFFFFFFu);

    // Upright at scale 2, moved by the origin, alpha halved by the system's alpha.
    const float upright[10] = {10, 10, 0, -1, 2, 1, 0, 0.5f, 1, 0};
    renderer.BuildQuad(quad, upright, TVec3(5, 6, 0), 0.5f);
    // The centre is (10, 10) plus the origin (5, 6), and scale 2 turns the half extents 8 and 4
    // into 16 and 8.
    EXPECT_FLOAT_EQ(quad[0].position.x, 15 - 16);
    EXPECT_FLOAT_EQ(quad[0].position.y, 16 - 8);
    EXPECT_FLOAT_EQ(quad[3].position.x, 15 + 16);
    EXPECT_FLOAT_EQ(quad[3].position.y, 16 + 8);
    // Bytes run alpha, red, green, blue; the record's alpha 1 times the system's 0.5 gives 7F.
    EXPECT_EQ(quad[0].color, 0x7FFF007Fu);
    EXPECT_EQ(quad[1].u, 1.0f);
    EXPECT_EQ(quad[2].v, 1.0f);
}

TEST_F(ParticleRenderer, OptionsDefaultsAndInitString) {
    T2dParticleRenderer renderer;
    const float mode[4] = {2.9f, 0, 0, 0};
    renderer.SetOption("blendmode", mode);
    // The first float is cut to a whole number, 2.9 to 2.
    EXPECT_EQ(renderer.GetBlendMode(), 2);
    const float other[4] = {5, 0, 0, 0};
    // A name that is not an option changes nothing, and neither does the negative mode after it.
    renderer.SetOption("blend", other);
    EXPECT_EQ(renderer.GetBlendMode(), 2);
    const float bad[4] = {-1, 0, 0, 0};
    renderer.SetOption("blendmode", bad);
    EXPECT_EQ(renderer.GetBlendMode(), 2);

    ASSERT_EQ(renderer.GetDefaultRecordSize(), 10);
    // By default a particle is at the origin, upright, at scale 1, opaque white and on frame 0.
    const float expected[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(renderer.GetDefaultRecord()[i], expected[i]) << i;
    TString init;
    // The allocations follow the record's field order and add up to its 10 floats, so a change to
    // the layout has to change both.
    renderer.InitString(init);
    EXPECT_STREQ(
        init.CStr(),
        "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\n"
        "pFrame = Allocate(1);\n");
}

}  // namespace
}  // namespace QN50

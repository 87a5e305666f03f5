// SPDX-License-Identifier: MIT
// The atlas packer's placements, as a table of cases.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/rect_packer.h"

namespace QN50 {
namespace {

struct TPlaced {
    TRect rect;
    bool rotated;
};

struct TCase {
    const char* what;
    TRect page;
    std::vector<TPoint> sizes;  // in the order given to the packer
    int32_t placed;
    // By index of the size above; an unplaced item keeps its (0, 0, w, h).
    std::vector<TPlaced> expected;
};

TEST(RectPacker, PlacesTheTableOfCases) {
    const TRect page(0, 0, 128, 64);
    const TCase cases[] = {
        {"an exact fit", page, {{128, 64}}, 1, {{{0, 0, 128, 64}, false}}},
        {"turned to fit", page, {{64, 128}}, 1, {{{0, 0, 128, 64}, true}}},
        {"the gap after a cut leaves 63 columns",
         page,
         {{64, 64}, {64, 64}},
         1,
         {{{0, 0, 64, 64}, false}, {{0, 0, 64, 64}, false}}},
        {"longer than both sides", page, {{200, 10}}, 0, {{{0, 0, 200, 10}, false}}},
        {"largest first, the rest in the spare parts",
         page,
         {{10, 10}, {100, 40}, {20, 30}},
         3,
         {{{31, 41, 41, 51}, false}, {{0, 0, 100, 40}, false}, {{0, 41, 30, 61}, true}}},
        {"a square page cut along its width; of equal keys the later is tried first",
         TRect(0, 0, 64, 64),
         {{40, 20}, {40, 20}},
         2,
         {{{0, 21, 40, 41}, false}, {{0, 0, 40, 20}, false}}},
        {"a page not at the origin", TRect(10, 20, 42, 52), {{32, 32}}, 1, {{{10, 20, 42, 52}, false}}},
    };
    for (const TCase& c : cases) {
        std::vector<TImageInfo> infos(c.sizes.size());
        std::vector<TImageInfo*> items;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            infos[i].rect = TRect(0, 0, c.sizes[i].x, c.sizes[i].y);
            items.push_back(&infos[i]);
        }
        EXPECT_EQ(PackAtlasRects(c.page, items), c.placed) << c.what;
        ASSERT_EQ(items.size(), c.sizes.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const TRect& r = infos[i].rect;
            const TRect& e = c.expected[i].rect;
            EXPECT_TRUE(r.left == e.left && r.top == e.top && r.right == e.right && r.bottom == e.bottom)
                << c.what << ": item " << i << " at " << r.left << "," << r.top << "," << r.right << ","
                << r.bottom;
            EXPECT_EQ(infos[i].rotated, c.expected[i].rotated) << c.what << ": item " << i;
        }
    }
}

// The list comes back with the placed items first, in a depth-first walk of the split tree, then the items
// that found no room, in the order they were tried (largest first); packing the same list again places
// it the same way.
TEST(RectPacker, ReturnsPlacedItemsFirstAndRepeatsItself) {
    const std::vector<TPoint> sizes = {{30, 30}, {60, 60}, {90, 50}, {10, 70}, {50, 50}};
    std::vector<TImageInfo> first(sizes.size()), second(sizes.size());
    std::vector<TImageInfo*> a, b;
    for (size_t i = 0; i < sizes.size(); ++i) {
        first[i].rect = second[i].rect = TRect(0, 0, sizes[i].x, sizes[i].y);
        a.push_back(&first[i]);
        b.push_back(&second[i]);
    }
    const int32_t placed = PackAtlasRects(TRect(0, 0, 128, 64), a);
    ASSERT_EQ(placed, 3);
    EXPECT_EQ(a[0], &first[2]) << "the largest key, 90 x 50, is placed at the root's first part";
    EXPECT_EQ(a[3], &first[1]) << "60 x 60 was tried before 50 x 50";
    EXPECT_EQ(a[4], &first[4]);
    for (size_t i = placed; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->rect.left, 0);
        EXPECT_FALSE(a[i]->rotated);
    }
    EXPECT_EQ(PackAtlasRects(TRect(0, 0, 128, 64), b), placed);
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(first[i].rect.left, second[i].rect.left) << i;
        EXPECT_EQ(first[i].rect.top, second[i].rect.top) << i;
        EXPECT_EQ(first[i].rotated, second[i].rotated) << i;
    }
}

}  // namespace
}  // namespace QN50

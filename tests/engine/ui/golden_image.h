// SPDX-License-Identifier: MIT
#pragma once

// Small golden PNGs for drawing tests. A test draws into an image, then compares it with
// tests/golden/<name>.png: channels may differ by `channelTolerance`, and at most `pixelTolerance` pixels
// may differ by more. On a mismatch the actual image and a diff (differing pixels red, others a dim copy)
// are written to <build>/golden-out/ and named in the failure. QN_UPDATE_GOLDEN=1 writes the golden from
// the actual image instead (review it by eye before committing).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qntest {

// Pixels as 0xAARRGGBB, rows `width` apart, top row first.
struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    TestImage() = default;
    TestImage(int32_t w, int32_t h, uint32_t fill)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool WritePng(const std::string& path, const TestImage& image);
bool ReadPng(const std::string& path, TestImage& image);

::testing::AssertionResult MatchesGolden(const TestImage& actual, const std::string& name,
                                         int channelTolerance, int pixelTolerance);

}  // namespace qntest

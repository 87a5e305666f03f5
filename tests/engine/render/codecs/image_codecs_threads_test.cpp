// SPDX-License-Identifier: MIT
// Decoders on several threads at once: each call has its own library state and its own error return,
// so a failing file on one thread never disturbs a good one on another.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/codecs/image_codecs.h"
#include "tests/tree_paths.h"

namespace {

using namespace QN50;

TString Fixture(const char* name) {
    return TString(("::" + qntest::BuildPath(QN_IMAGE_FIXTURES) + "/" + name).c_str());
}

TEST(ImageCodecThreads, GoodAndBadFilesOnFourThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 20; ++i) {
                uint8_t* pixels = nullptr;
                int32_t width = 0, height = 0;
                bool alpha = false;
                bool good = (i + t) % 2 == 0;
                if (LoadPngImage(Fixture(good ? "rgba8.png" : "trunc.png"), &pixels, &width, &height,
                                 &alpha) != good)
                    ++wrong;
                FreePngImage(pixels);
                pixels = nullptr;
                if (LoadJpegImage(Fixture(good ? "photo.jpg" : "empty.jpg"), &pixels, &width, &height) !=
                    good)
                    ++wrong;
                FreeJpegImage(pixels);
                pixels = nullptr;
                if (LoadJp2Image(Fixture(good ? "rgba.jp2" : "fake.jp2"), &pixels, &width, &height, &alpha) !=
                    good)
                    ++wrong;
                FreeJp2Image(pixels);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

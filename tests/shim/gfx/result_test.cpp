// SPDX-License-Identifier: MIT
#include "shim/gfx/result.h"

#include <gtest/gtest.h>

namespace shim::gfx {
namespace {

// Pins the number of D3DERR_DEVICELOST and checks that a code without a name still gives a text.
TEST(GfxResult, ErrorsAreNamedAndUnknownCodesSaySo) {
    EXPECT_EQ(static_cast<unsigned>(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_STREQ(ResultName(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(ResultName(MakeDeviceError(1)), "Unknown error");
}

}  // namespace
}  // namespace shim::gfx

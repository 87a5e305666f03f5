// SPDX-License-Identifier: MIT
// The host window check without a display; the check against a live window runs under Xvfb in the
// program's desktop test (tests/game).
#include "shim/host/host_window.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace shim::host {
namespace {

TEST(HostWindow, NoWindowWithoutADisplayOrForZero) {
    EXPECT_FALSE(IsHostWindow(0));
    setenv("DISPLAY", ":9999", 1);  // no server there
    EXPECT_FALSE(IsHostWindow(0x400001));
    unsetenv("DISPLAY");
    EXPECT_FALSE(IsHostWindow(0x400001));
}

}  // namespace
}  // namespace shim::host

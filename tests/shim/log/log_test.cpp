// SPDX-License-Identifier: MIT
#include "shim/log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shim {
namespace {

TEST(ShimLog, LinesGoToTheInstalledHookWholeAndTheDefaultComesBack) {
    std::vector<std::string> lines;
    SetLogHook([&lines](std::string_view line) { lines.emplace_back(line); });
    Log("code 0x%x named %s", 0x88760868u, "D3DERR_DEVICELOST");
    const std::string longText(2000, 'x');
    Log("%s!", longText.c_str());
    TLogHook previous = SetLogHook(nullptr);
    EXPECT_TRUE(previous);
    Log("to stderr, not to the hook");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "code 0x88760868 named D3DERR_DEVICELOST");
    EXPECT_EQ(lines[1], longText + "!");
}

TEST(ShimLog, DetailLinesReachOnlyAnInstalledHook) {
    std::vector<std::string> lines;
    SetLogHook([&lines](std::string_view line) { lines.emplace_back(line); });
    LogDetail("no vertical sync here: %s", "refused");
    SetLogHook(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "no vertical sync here: refused");

    // A program without a log of its own: nothing on stderr, while plain lines still go there.
    testing::internal::CaptureStderr();
    LogDetail("no vertical sync here: %s", "refused");
    Log("the window cannot be made");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the window cannot be made\n");
}

}  // namespace
}  // namespace shim

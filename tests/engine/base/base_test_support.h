// SPDX-License-Identifier: MIT
#pragma once

// The settings table, the player notices and the engine thread numbering are process-wide, as in the
// program, where only the engine's teardown empties them. Tests that stand in for the engine's start-up
// begin, and end, from what that teardown leaves: no settings, no notices, threads numbered from 0 again.

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/base/tls.h"

namespace qntest {

inline void ForgetEngineBase() {
    QN50::ClearConfig();
    QN50::ClearPlayerNotices();
    QN50::ResetThreadIndices();
}

class FreshEngineBase : public ::testing::Test {
protected:
    void SetUp() override { ForgetEngineBase(); }
    void TearDown() override { ForgetEngineBase(); }
};

}  // namespace qntest

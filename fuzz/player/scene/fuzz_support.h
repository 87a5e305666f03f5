// SPDX-License-Identifier: MIT
#pragma once

#include "player/player.h"
#include "player/script/calc_pool.h"
#include "shim/gfx/log.h"

#include <cstdlib>

namespace zp::fuzz {

// One player for the whole run. Its user folder cannot be made (files named by scenes are never written),
// its log is silent, and every script ends after a bounded number of steps, so scripts from the input
// cannot stall a run.
inline TZPPlayer& FuzzPlayer() {
    static TZPPlayer* player = [] {
        setenv("XDG_DATA_HOME", "/proc/self/no-such-folder", 1);
        shim::SetLogHook([](std::string_view) {});
        auto* p = new TZPPlayer();
        for (int i = 0; i < TCalcPool::kSize; ++i) {
            p->Script().Pool()->At(i).SetStepCallback([count = 0L](TPasCalc& calc) mutable {
                if (++count % 20000 == 0) calc.RecordError("step limit", "", 1);
            });
        }
        return p;
    }();
    return *player;
}

}  // namespace zp::fuzz

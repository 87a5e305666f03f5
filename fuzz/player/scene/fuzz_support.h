// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/player.h"
#include "player/script/calc_pool.h"
#include "shim/log/log.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zp::fuzz {

// Scripts from the input open no web pages.
class TQuietHost : public TZPSceneHost {
public:
    using TZPSceneHost::TZPSceneHost;
    bool OpenWebPage(const std::string&) override { return true; }
};

// One player for the whole run. Neither its user folder nor the current folder can take files (names from
// the input never become files), its log is silent, and every script ends after a bounded number of steps,
// so scripts from the input cannot stall a run.
inline TZPPlayer& FuzzPlayer() {
    static TZPPlayer* player = [] {
        setenv("XDG_DATA_HOME", "/proc/self/no-such-folder", 1);
        std::filesystem::current_path("/proc/self");
        shim::SetLogHook([](std::string_view) {});
        auto* p = new TZPPlayer();
        p->Script().SetHost(new TQuietHost(*p));
        for (int i = 0; i < TCalcPool::kSize; ++i) {
            p->Script().Pool()->At(i).SetStepCallback([count = 0L](TPasCalc& calc) mutable {
                if (++count % 20000 == 0) calc.RecordError("step limit", "", TScriptError::BadExpression);
            });
        }
        return p;
    }();
    return *player;
}

}  // namespace zp::fuzz

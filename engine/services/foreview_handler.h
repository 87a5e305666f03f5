// SPDX-License-Identifier: MIT
#pragma once

#include "engine/services/game_state.h"

namespace QN50 {

// The preview edition's metrics recorder, joined to the game-state chain while the platform starts when
// "foreview.kvmod" is in the asset folder. Recording (blocks, "metrics.txt", "time.dat") is not built
// yet: the recorder consumes nothing.
class TForeviewHandler : public TGameStateHandler {
public:
    TForeviewHandler() = default;
    bool OnSetState(const char* key, const char* value) override;
};

}  // namespace QN50

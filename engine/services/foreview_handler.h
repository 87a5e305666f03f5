// SPDX-License-Identifier: MIT
#pragma once

#include "engine/services/metrics_game_state_handler.h"

namespace QN50 {

// The preview edition's metrics recorder, joined to the game-state chain while the platform starts when
// "foreview.kvmod" is in the asset folder. It appends each block as a line to "metrics.txt" (or the file
// "outputfile" names) in the user-data folder and, when it goes, stores the play time of all runs in
// "time.dat" beside it. Files that cannot be written are passed over in silence.
class TForeviewHandler : public TMetricsGameStateHandler {
public:
    TForeviewHandler() = default;
    // Writes the elapsed blocks that became due and the time file.
    ~TForeviewHandler() override;

    void WriteBlock(const TStatusBlock& block, TMetricsData& data) override;
};

}  // namespace QN50

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// The game-portal bridges that a command-line switch installs ("-mirvo" and "-pq=": Mirvo, "-vantor":
// Vantor, "-ossken": Ossken). The bridges themselves (the host link, the portal clock and their handler in
// the game-state chain) are not built yet: installing one records the portal edition only.
void InstallMirvoHandler();
void InstallVantorHandler();
void InstallOsskenHandler();

// The edition flags.
bool IsMirvoEdition();
bool IsVantorEdition();

// Milliseconds the portal host has kept the game paused; 0 outside the Mirvo and Vantor editions.
uint32_t GetHostPausedTime();

}  // namespace QN50

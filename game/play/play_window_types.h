// SPDX-License-Identifier: MIT
#pragma once

// Hands the window types of the scene games and minigames to the game shell, which registers them at init
// with its own (the shell cannot name classes of this layer). Call before GameMain;
// a second call adds nothing.
void AddPlayWindowTypes();

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "shim/audio/device.h"

namespace shim::audio {

// Opens the default output through SDL's audio: the driver SDL_AUDIODRIVER names, else SDL's own choice.
// Where no driver starts or no device opens, SDL's dummy driver is used instead: it pulls the mix in real
// time and drops it, so buffers, cursors and refills run as they would with a sound card. The message
// holds every reason a driver or device failed. `periodFrames` is the mixing period asked for; the driver
// may choose another, which the device then reports.
TOpenedDevice OpenSdlAudio(uint32_t periodFrames = kDefaultPeriodFrames);

}  // namespace shim::audio

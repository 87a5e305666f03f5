// SPDX-License-Identifier: MIT
// Reads the input as a layered scene and converts every layer it yields into pixels.
#include <cstddef>
#include <cstdint>

#include "game/play/psd_layers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPsdLayers layers;
    if (!layers.Read(data, size, "fuzz.psd")) return 0;
    for (size_t i = 0; i < layers.GetCount(); ++i) layers.GetRgba(i);
    return 0;
}

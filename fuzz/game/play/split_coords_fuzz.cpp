// SPDX-License-Identifier: MIT
// Reads the input as a split cache's "coords.txt" and turns every record's image name into its layer name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/split_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SplitRecord> records;
    ParseSplitCoords(data, size, records, "coords.txt");
    for (const SplitRecord& record : records) SplitLayerName(record.name);
    return 0;
}

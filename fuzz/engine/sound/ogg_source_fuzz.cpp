// SPDX-License-Identifier: MIT
// The Ogg Vorbis source over arbitrary bytes held in memory: opening, reading (with a seek back to the
// start, as a loop does) and the decoded copy of short sounds. Seed with fuzz/corpus/ogg_source and the
// sound test fixtures. libvorbis leaks small blocks on some broken headers (tests/lsan.supp names it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound/ogg_data_source.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TOggDataSource source;
    if (!source.OpenMemory(std::vector<uint8_t>(data, data + size))) return 0;
    std::vector<uint8_t> chunk(16384);
    uint32_t position = 0;
    // Enough to cross several pages; a file may claim far more than it holds.
    for (int i = 0; i < 64; ++i) {
        const uint32_t got = source.Read(chunk.data(), position, static_cast<uint32_t>(chunk.size()));
        if (got == 0) break;
        position += got;
    }
    source.Read(chunk.data(), 0, static_cast<uint32_t>(chunk.size()));
    if (source.GetByteLength() <= (1u << 20)) TMemDataSource copy(source);
    return 0;
}

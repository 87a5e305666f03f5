// SPDX-License-Identifier: MIT
// Decodes the input as a sound (WAVE, Ogg Vorbis or MPEG audio, as its first bytes say) to its end, then
// seeks back into it and reads again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shim/bass/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::string error;
    std::unique_ptr<shim::bass::TDecoder> decoder = shim::bass::OpenDecoder(bytes, &error);
    if (!decoder) return 0;
    std::vector<int16_t> out(4096 * 2);
    size_t frames = 0;
    while (const size_t got = decoder->Read(out.data(), 4096)) {
        frames += got;
        if (frames > (1u << 24)) break;
    }
    if (decoder->Seek(frames / 2)) decoder->Read(out.data(), 4096);
    return 0;
}

// SPDX-License-Identifier: MIT
// Decodes the input as one kind of picture (QN_FUZZ_DECODER, one program per decoder): headers, chunks,
// markers, boxes, palettes, components and sizes all come straight from the input.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(QN_FUZZ_MAX_INPUT)
    // Larger inputs only make the decoder slower, not its checks different.
    if (size > QN_FUZZ_MAX_INPUT) return 0;
#endif
    RegisterMemoryFile("fuzz.image", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    TDecodedImage image;
    image.Load(TDecodedImage::QN_FUZZ_DECODER, "fuzz.image");
    return 0;
}

// SPDX-License-Identifier: MIT
// Reads the input as the kept "linecalibration.txt": once for the adapter its own first line names, so that
// the numbers after it are read as often as the fuzzer likes, and once for another adapter. What it accepts
// must be offsets of whole quarter pixels within one pixel and one of the two batch sizes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ui/text/mini_vec_draw.h"

using namespace QN50;

namespace {

bool IsQuarter(float value) {
    return std::isfinite(value) && std::fabs(value) <= 1.0f && std::floor(value * 4) == value * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TString own(text.substr(0, text.find('\n')).c_str());
    for (const TString& adapter :
         {own, TString("llvmpipe (LLVM 15.0.6, 256 bits) 4.5 (Core Profile) Mesa")}) {
        TKvMiniVecDraw::TLineOffsets offsets;
        int32_t batch = 0;
        if (!TKvMiniVecDraw::ParseCalibration(text, adapter, &offsets, &batch)) continue;
        if (!IsQuarter(offsets.startX) || !IsQuarter(offsets.endX) || !IsQuarter(offsets.y)) std::abort();
        if (batch != TKvMiniVecDraw::kMaxBatchVertices && batch != 64) std::abort();
    }
    return 0;
}

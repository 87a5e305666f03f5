// SPDX-License-Identifier: MIT
// Any bytes as a font archive; each font it holds measures a text made of the input's first bytes.
#include "player/scene/font.h"
#include "shim/log/log.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        shim::SetLogHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zp::TZPFontList list;
    if (!list.Load(bytes, "fuzz")) return 0;
    std::vector<zp::TFontData> fonts;
    std::string error;
    zp::DecodeFontArchive(bytes, fonts, error);
    for (const zp::TFontData& f : fonts) {
        const auto font = list.Find(f.Name);
        if (font) font->TextWidth(bytes.substr(0, 64), 1.5);
    }
    return 0;
}

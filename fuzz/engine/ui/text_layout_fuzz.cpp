// SPDX-License-Identifier: MIT
// Lays the input out as marked-up text (tags, colours, links, alignment, soft hyphens, UTF-8) in the font
// built into the program, then asks for its bounds and links and draws it into an image in memory. The
// first two bytes choose the box width and the layout flags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/text/text_layout.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t width = 8 + data[0] * 4;
    const int32_t flags = data[1] & 31;
    const TString text(reinterpret_cast<const char*>(data + 2), static_cast<int32_t>(size - 2));
    TTextLayout layout(text, width, 256, flags, TString(), 12 + (data[0] & 15), TColor(1, 1, 1, 1));
    layout.GetBounds(1.0f);
    layout.GetScrollLimit(1.0f);
    const TPoint point = {width / 2, 10};
    layout.GetLinkAt(point);
    layout.SetHoverLink(&point);

    static std::vector<uint32_t> pixels(256 * 128);
    TPixelTarget target;
    target.pixels = pixels.data();
    target.width = 256;
    target.height = 128;
    target.pitch = 256;
    layout.DrawInto(target, TVec2(2.0f, 2.0f), 128, 1.0f, 1.0f);
    return 0;
}

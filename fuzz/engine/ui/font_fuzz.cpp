// SPDX-License-Identifier: MIT
// Reads the input as a vector font and draws every glyph, plain, slanted and stroked, into a small image:
// counts, offsets and outline streams all come from the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ui/text/font.h"
#include "engine/ui/text/mini_vec_draw.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFont font;
    if (!font.Parse(std::vector<uint8_t>(data, data + size))) return 0;
    static std::vector<uint32_t> pixels(64 * 64);
    TPixelTarget target{pixels.data(), 64, 64, 64};
    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    drawer.SetColour(1, TColor(1, 1, 1, 1), 1.0f);
    drawer.BeginPixels(8.25f, 40.5f, &target);
    for (int32_t i = 0; i < font.GetGlyphCount() && i < 64; ++i) {
        drawer.SetScale(0.02f, 0.02f * font.GetFitScale(i));
        drawer.SetItalic(i % 2 == 1);
        drawer.SetStrokes(i % 3 == 0 ? 1.5f : 0.0f, i % 3 == 0 ? 0.5f : 0.0f);
        drawer.DrawGlyph(font.GetOutline(i), 4 * i, 0);
    }
    drawer.End();
    // Nothing of this font may stay in the run cache.
    return 0;
}

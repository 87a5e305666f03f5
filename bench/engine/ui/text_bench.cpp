// SPDX-License-Identifier: MIT
// Text: scan-converting glyphs (cache misses) against FreeType's grey rasteriser on the same outlines,
// replaying cached runs, laying out marked-up text, and loading a string file against a TinyXML parse of
// the same file.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/ui/text/font.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/text/text_layout.h"

using namespace QN50;

namespace {

// Compares the engine's vector glyph drawer, text layout and string table with FreeType and
// TinyXML doing similar work. The drawing benchmarks share one font and one pixel block, set the
// glyph size first, then bracket each pass of DrawGlyph calls with BeginPixels and End. Both glyph
// rasterisers count characters of the same sentence, spaces included, and both XML loaders count
// bytes of the same generated text, so the rates can be set side by side.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char kGlyphs[] = "The quick brown fox jumps over the lazy dog";

TFont& Font() {
    // Loaded on first use and kept until the process ends. SetSize calls this before the timed
    // loops, so the load is not measured.
    static std::unique_ptr<TFont> font = TFontCache::LoadBuiltIn();
    return *font;
}

std::vector<uint32_t>& Pixels() {
    // One 256 x 256 block is shared by the drawing benchmarks and is not cleared between passes;
    // each draws over what is there.
    static std::vector<uint32_t> pixels(256 * 256, 0xFF000000u);
    return pixels;
}

// Size in pixels: the layout's glyph scale divided by 128 gives quarter pixels per outline unit.
void SetSize(TKvMiniVecDraw& drawer, float pixels) {
    // The font's full height, ascent plus descent, becomes 0.8 of the size asked for. At 24 pixels
    // that is 19.2 pixels, or 76.8 quarter pixels, before the division by 128.
    const float scale = 0.8f * pixels * 4.0f / (Font().GetAscent() + Font().GetDescent()) / 128.0f;
    drawer.SetScale(scale, scale);
}

void BM_GlyphScanConvert(benchmark::State& bench) {
    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    TPixelTarget target{Pixels().data(), 256, 256, 256};
    SetSize(drawer, static_cast<float>(bench.range(0)));
    drawer.SetColour(1, TColor(1, 1, 1, 1), 1.0f);
    int64_t glyphs = 0;
    for (auto _ : bench) {
        // Dropping the cached outlines at the start of each pass forces fresh scan conversion;
        // without it, later passes would measure replay.
        TKvMiniVecDraw::ForgetOutlines();
        drawer.BeginPixels(4, 200, &target);
        for (const char* c = kGlyphs; *c; ++c)
            drawer.DrawGlyph(Font().GetOutline(Font().FindGlyph(*c)), 0, 0);
        drawer.End();
        // sizeof counts the closing zero, so one is taken off: 43 characters a pass.
        glyphs += sizeof kGlyphs - 1;
    }
    bench.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_GlyphScanConvert)->Arg(12)->Arg(24)->Arg(64);

void BM_FreeTypeRender(benchmark::State& bench) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVu, 0, &face) != 0) {
        bench.SkipWithError("DejaVu Sans is missing");
        return;
    }
    // A width of 0 means the same as the height. The size must be set before the glyphs are
    // loaded, because FreeType scales an outline as it loads it.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(bench.range(0)));
    std::vector<FT_Outline> outlines;
    for (const char* c = kGlyphs; *c; ++c) {
        // Hinting is off so that the outlines keep their shape, and embedded bitmaps are refused
        // so that the slot holds an outline.
        FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        // The face has a single glyph slot that the next load overwrites, so each outline is
        // copied out. This also leaves only rasterising in the timed loop.
        FT_Outline copy;
        FT_Outline_New(library, face->glyph->outline.n_points, face->glyph->outline.n_contours, &copy);
        FT_Outline_Copy(&face->glyph->outline, &copy);
        outlines.push_back(copy);
    }
    std::vector<unsigned char> gray(256 * 256);
    FT_Bitmap bitmap{};
    bitmap.rows = 256;
    bitmap.width = 256;
    bitmap.pitch = 256;
    bitmap.buffer = gray.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    int64_t glyphs = 0;
    for (auto _ : bench) {
        for (FT_Outline& outline : outlines) FT_Outline_Get_Bitmap(library, &outline, &bitmap);
        glyphs += static_cast<int64_t>(outlines.size());
    }
    bench.SetItemsProcessed(glyphs);
    // The outlines were allocated through the library, so they are released before it, and the
    // face before the library too.
    for (FT_Outline& outline : outlines) FT_Outline_Done(library, &outline);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRender)->Arg(12)->Arg(24)->Arg(64);

void BM_GlyphReplay(benchmark::State& bench) {
    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    TPixelTarget target{Pixels().data(), 256, 256, 256};
    SetSize(drawer, 24);
    int64_t glyphs = 0;
    for (auto _ : bench) {
        drawer.BeginPixels(4, 200, &target);
        int32_t x = 0;
        for (const char* c = kGlyphs; *c; ++c, x += 20) {
            // x restarts at 0 each pass and wraps at 64, giving 0, 20, 40, 60, 16 and so on. Each
            // pass therefore repeats the same glyphs at the same positions, which lets the cache
            // answer after the first.
            drawer.DrawGlyph(Font().GetOutline(Font().FindGlyph(*c)), x % 64, 0);
        }
        drawer.End();
        glyphs += sizeof kGlyphs - 1;
    }
    bench.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_GlyphReplay);

void BM_TextLayout(benchmark::State& bench) {
    std::string markup;
    // Whole snippets are added until 10000 bytes are reached, so the tags stay balanced. The bytes
    // C2 AD are a UTF-8 soft hyphen, a place where the word may break.
    while (markup.size() < 10000) {
        markup +=
            "Some <b>bold</b> and <i>slanted</i> words, a <a id='x'>link</a> and a long para\xC2\xAD"
            "graph<br><font size='20' color='#ff8000'>bigger</font> text that wraps. ";
    }
    TTextLayout layout("", 400, 300, 0, "", 16, TColor(1, 1, 1, 1));
    int64_t bytes = 0;
    bool odd = false;
    for (auto _ : bench) {
        // A full stop is added on every other pass, so the text always differs from the one before
        // and cannot be taken as unchanged.
        layout.SetText(TString((markup + (odd ? "." : "")).c_str()));
        odd = !odd;
        bytes += static_cast<int64_t>(markup.size());
    }
    bench.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TextLayout);

std::string StringFile() {
    std::string xml = "<?xml version=\"1.0\"?>\n<Workbook>\n <Worksheet>\n  <Table>\n";
    // Rows are added whole, so the text ends a little over 1 MiB. The number makes each label
    // unique, and the entity gives the parsers something to decode.
    for (int i = 0; xml.size() < (1 << 20); ++i) {
        xml += "   <Row><Cell><Data ss:Type=\"String\">label" + std::to_string(i) +
               "</Data></Cell><Cell><Data ss:Type=\"String\">Text number " + std::to_string(i) +
               " with &amp; an entity and %1% an argument</Data></Cell></Row>\n";
    }
    return xml + "  </Table>\n </Worksheet>\n</Workbook>\n";
}

void BM_StringTableLoad(benchmark::State& bench) {
    // Static because the library may call this function several times: the text is built once, and
    // the bytes registered as a memory file stay valid afterwards.
    static const std::string xml = StringFile();
    RegisterMemoryFile("bench.xml", xml.data(), xml.size());
    for (auto _ : bench) {
        TStringTable table;
        table.Load("bench.xml");
        benchmark::DoNotOptimize(table.GetCount());
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_StringTableLoad);

void BM_TinyXmlParse(benchmark::State& bench) {
    static const std::string xml = StringFile();
    for (auto _ : bench) {
        // A new document for each pass, so building and freeing the tree are both timed, just as
        // the string table is built and freed above.
        TiXmlDocument document;
        document.Parse(xml.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_TinyXmlParse);

}  // namespace

BENCHMARK_MAIN();

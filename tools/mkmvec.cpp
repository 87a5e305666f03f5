// SPDX-License-Identifier: MIT
// Converts a TrueType font into the engine's vector-font format (".mvec").
//
//   mkmvec [--range FIRST-LAST]... [--cpp SYMBOL FILE] INPUT.ttf OUTPUT.mvec
//
// Ranges are code points in hexadecimal (default 20-17F plus the common typographic marks); codes the
// font lacks are left out. One em becomes 16 size units of 128 outline units, so a font of 2048 units
// per em copies across unscaled; y is turned to grow downwards. Every glyph is one fill path in the text
// colour whose contours FreeType closes; curves stay quadratic, so the source must have TrueType
// outlines. --cpp also writes the file's bytes as a C++ source (the engine's built-in font).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/mvec_writer.h"

namespace {

// Reads glyph outlines through FreeType, brings them to a grid of 2048 units per em and packs them
// into a vector-font file. For each code in the ranges, main loads the unscaled glyph and lets
// FT_Outline_Decompose call the callbacks below, which convert the points and feed the
// OutlineBuilder held in DecomposeState. The finished records go to BuildFont, and its bytes to
// the output and, if asked, to a C++ source. A glyph that fails is reported and the loop goes on,
// so one run lists all such glyphs, but then no file is written.
constexpr double kUnitsPerEm = 16.0 * 128.0;

struct Range {
    uint32_t first, last;
};

// Reaches the callbacks as FreeType's untyped user pointer. It lives for one glyph and borrows
// that glyph's builder; `cubic` lets main tell why a decomposition stopped.
struct DecomposeState {
    mvectool::OutlineBuilder* out;
    double scale;
    bool cubic = false;
};

// Rounds to the nearest unit: in a font of 1000 units per em the scale is 2.048, so 500 becomes
// 1024.
int32_t X(const DecomposeState& s, FT_Pos v) {
    return static_cast<int32_t>(std::lround(v * s.scale));
}
// The sign changes because font coordinates grow upwards and the output's grow downwards.
int32_t Y(const DecomposeState& s, FT_Pos v) {
    return static_cast<int32_t>(std::lround(-v * s.scale));
}

// Returning 0 tells FreeType to go on with the outline, here and in the next two callbacks.
int MoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<DecomposeState*>(user);
    s->out->Move(X(*s, to->x), Y(*s, to->y));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<DecomposeState*>(user);
    s->out->Line(X(*s, to->x), Y(*s, to->y));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<DecomposeState*>(user);
    s->out->Quad(X(*s, control->x), Y(*s, control->y), X(*s, to->x), Y(*s, to->y));
    return 0;
}

// A non-zero result makes FT_Outline_Decompose stop and return it, so main rejects the glyph
// instead of approximating the curve.
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
    static_cast<DecomposeState*>(user)->cubic = true;
    return 1;
}

bool ParseRange(const char* text, Range& range) {
    char* end = nullptr;
    unsigned long first = std::strtoul(text, &end, 16);
    if (end == text || *end != '-') return false;
    const char* second = end + 1;
    unsigned long last = std::strtoul(second, &end, 16);
    // Bounding `last` bounds `first` too, as it may not be larger. It also keeps the uint32_t loop
    // over the range from wrapping round.
    if (end == second || *end != '\0' || last < first || last > 0x10FFFF) return false;
    range = {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
    return true;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Usage() {
    std::fprintf(stderr, "usage: mkmvec [--range FIRST-LAST]... [--cpp SYMBOL FILE] INPUT.ttf OUTPUT.mvec\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Range> ranges;
    std::string cppSymbol, cppPath;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--range" && i + 1 < argc) {
            Range r{};
            if (!ParseRange(argv[++i], r)) return Usage();
            ranges.push_back(r);
        } else if (arg == "--cpp" && i + 2 < argc) {
            cppSymbol = argv[++i];
            cppPath = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // An option without its values lands here too, since the branches above require them
            // to be present.
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return Usage();
    if (ranges.empty()) {
        // Latin text, and the dashes, quotes, bullet, ellipsis, euro and trade mark of typed game texts.
        ranges = {{0x20, 0x7E},     {0xA0, 0x17F},    {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E},
                  {0x2022, 0x2022}, {0x2026, 0x2026}, {0x20AC, 0x20AC}, {0x2122, 0x2122}};
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, positional[0].c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "mkmvec: cannot open %s\n", positional[0].c_str());
        return 1;
    }
    // Checked before the division that gives the scale.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        std::fprintf(stderr, "mkmvec: %s has no outlines\n", positional[0].c_str());
        return 1;
    }

    const double scale = kUnitsPerEm / face->units_per_EM;
    // Zeroed, so FreeType's own shift and delta stay 0 and the callbacks get the coordinates as
    // stored.
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;

    std::vector<mvectool::GlyphRecord> glyphs;
    int status = 0;
    for (const Range& r : ranges) {
        for (uint32_t code = r.first; code <= r.last; ++code) {
            FT_UInt index = FT_Get_Char_Index(face, code);
            // Index 0 is the font's missing glyph; such a code is skipped without counting as an
            // error.
            if (index == 0) continue;
            // FT_LOAD_NO_SCALE keeps outline and metrics in font units, which is what `scale`
            // expects.
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                std::fprintf(stderr, "mkmvec: U+%04X does not load as an outline\n", code);
                status = 1;
                continue;
            }
            FT_Outline& outline = face->glyph->outline;
            mvectool::OutlineBuilder builder;
            mvectool::GlyphRecord glyph;
            glyph.code = code;
            glyph.advance = static_cast<int32_t>(std::lround(face->glyph->metrics.horiAdvance * scale));
            // A glyph without contours, such as a space, keeps its advance and gets an outline
            // with no fill.
            if (outline.n_contours > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&outline, &box);
                // Rounded outwards so that the box still encloses the outline. With y turned over,
                // yMax gives the top: 1500 at scale 1 becomes -1500.
                glyph.left = static_cast<int32_t>(std::floor(box.xMin * scale));
                glyph.right = static_cast<int32_t>(std::ceil(box.xMax * scale));
                glyph.top = static_cast<int32_t>(std::floor(-box.yMax * scale));
                glyph.bottom = static_cast<int32_t>(std::ceil(-box.yMin * scale));
                builder.BeginTextFill();
                DecomposeState state{&builder, scale};
                if (FT_Outline_Decompose(&outline, &funcs, &state) != 0) {
                    std::fprintf(stderr, "mkmvec: U+%04X has %s\n", code,
                                 state.cubic ? "cubic curves (not a TrueType outline)" : "a bad outline");
                    status = 1;
                    continue;
                }
            }
            builder.End();
            glyph.outline = builder.Bytes();
            glyphs.push_back(std::move(glyph));
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (status != 0) return status;

    std::string file, error;
    if (!mvectool::BuildFont(glyphs, mvectool::FontFaults(), file, error)) {
        std::fprintf(stderr, "mkmvec: %s\n", error.c_str());
        return 1;
    }
    if (!WriteBytes(positional[1], file)) {
        std::fprintf(stderr, "mkmvec: cannot write %s\n", positional[1].c_str());
        return 1;
    }
    if (!cppPath.empty()) {
        // Keeps the file name without its folders. Without a slash find_last_of returns npos, and
        // npos + 1 wraps to 0, which takes the whole string.
        std::string origin = positional[0].substr(positional[0].find_last_of('/') + 1);
        if (!WriteBytes(cppPath, mvectool::EmbedAsCpp(file, cppSymbol, origin))) {
            std::fprintf(stderr, "mkmvec: cannot write %s\n", cppPath.c_str());
            return 1;
        }
    }
    return 0;
}

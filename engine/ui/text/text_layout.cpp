// SPDX-License-Identifier: MIT
#include "engine/ui/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/text/font.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"

namespace QN50 {

namespace {

constexpr uint32_t kBlank = ' ';
constexpr uint32_t kSoftHyphen = 0xAD;
constexpr float kPi = 3.14159265358979f;

// Holds the one placement shared by all layouts: SetPlacement replaces it and PlaceOnScreen reads
// it at each draw. As a function-local static it is built on first use, so it does not depend on
// initialisation order.
TTextPlacement& Placement() {
    static TTextPlacement placement;
    return placement;
}

// Turns the text into one code per character, so the indices used while laying out count
// characters and not bytes.
std::vector<uint32_t> Decode(const TString& text) {
    std::vector<uint32_t> codes;
    const char* at = text.CStr();
    codes.reserve(static_cast<size_t>(text.ByteLength()));
    while (*at != '\0') {
        const int32_t bytes = Utf8ByteSpan(at, 1);
        codes.push_back(Utf8Decode(at));
        // Steps at least one byte even when the span comes back as zero, otherwise the loop would
        // never reach the terminator.
        at += bytes > 0 ? bytes : 1;
    }
    return codes;
}

// Layout runs in quarter pixels; this rounds to the nearest whole pixel, halves upward: 6 quarters
// are 1.5 pixels and give 2, -6 quarters give -1.
int32_t QuarterToPixel(float quarter) {
    return static_cast<int32_t>(std::floor(quarter / 4.0f + 0.5f));
}

// A tag as read: lower-cased except for attribute values, blanks outside quotes dropped.
struct TTag {
    std::string text;

    // Compares just the beginning of the tag, after its opening bracket, so a short name also
    // matches longer ones: "b" matches "<br>". Callers must therefore test the longer name first.
    bool Is(const char* name) const {
        return text.compare(1, std::char_traits<char>::length(name), name) == 0;
    }

    // The text between the quotes after an attribute name; nullopt when the name or a quote is missing.
    std::optional<std::string> Attribute(const char* name) const {
        // ReadTag has lower-cased the names and dropped the blanks around "=", so a plain search
        // for the lower-case name is enough.
        const size_t at = text.find(name);
        if (at == std::string::npos) return std::nullopt;
        // The value closes with the kind of quote that opened it.
        const size_t open = text.find_first_of("\"'", at);
        if (open == std::string::npos) return std::nullopt;
        const size_t close = text.find(text[open], open + 1);
        if (close == std::string::npos) return std::nullopt;
        return text.substr(open + 1, close - open - 1);
    }
};

// Reads a tag starting at an opening bracket; false when the text ends before a closing one.
bool ReadTag(const std::vector<uint32_t>& codes, size_t start, size_t* end, TTag* tag) {
    tag->text.clear();
    bool inQuotes = false, keepCase = false;
    int32_t collected = 0;
    // The opening bracket is collected too, which is why tag names start at position 1 of the
    // text.
    for (size_t j = start; j < codes.size(); ++j) {
        const uint32_t c = codes[j];
        if (c == '"' || c == '\'') inQuotes = !inQuotes;
        if (c == kBlank) {
            keepCase = false;
            if (!inQuotes) continue;
        }
        // From the equals sign up to the next blank the characters keep their case.
        if (c == '=') keepCase = true;
        char bytes[4];
        const int n = Utf8Encode(keepCase ? c : (c < 128 ? AsciiToLower(c) : c), bytes);
        tag->text.append(bytes, static_cast<size_t>(n));
        ++collected;
        // A tag also ends once it has collected the maximum length, so a stray "<" swallows a
        // limited stretch of text. Dropped blanks do not count towards that length.
        if (c == '>' || collected == TTextLayout::kMaxTagLength) {
            *end = j + 1;
            return true;
        }
    }
    // With no end found, the output index is left untouched and the caller shows the "<" as an
    // ordinary character.
    return false;
}

// Hexadecimal colour digits after an optional "#"; eight digits carry alpha when allowed.
TColor ParseColour(const std::string& value, bool allowAlpha) {
    std::string digits = value.size() > 0 && value[0] == '#' ? value.substr(1) : value;
    // Text that holds no hexadecimal digits converts to 0, which the short form below turns into
    // opaque black.
    const uint32_t v = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    TColor colour;
    if (allowAlpha && digits.size() == 8) {
        // Eight digits are read with alpha last: "#FF000080" gives 255, 0, 0 and alpha 128.
        colour.SetBytes(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                        static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
    } else {
        colour.SetBytes(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                        static_cast<int>(v & 0xFF), 255);
    }
    return colour;
}

}  // namespace

// The style in force at the current point of the text. Tags change it, each new run copies it, and
// a line break that reaches back restores it from the run it returns to. The layout keeps one and
// resets it before each pass.
struct TTextLayout::TMarkupState {
    struct TFontEntry {
        TString face;
        int32_t size = 0;
        TColor colour;
    };

    TFontEntry fonts[kStackSize];
    // Index of the font entry in force, from 0 to kStackSize - 1. Entry 0 is the layout's own font
    // and is never popped.
    int32_t depth = 0;
    bool bold = false, italic = false, underline = false;
    int32_t alignments[kStackSize] = {};
    // -1: no alignment tag is in force. Pushes past the stack keep counting (for balance) without storing.
    int32_t alignIndex = -1;
    TString link;
    // The colour a link takes while hovered; runs store it as their hover colour. Without a colour
    // of its own, a link uses the font colour here.
    TColor current;
    float outlineWidth = 0.0f;
    TColor outlineColour;
    int32_t tracking = 0;
    // Pending tab position in quarter pixels, 0 for none. The next run to open uses it up.
    int32_t tab = 0;

    void Reset(const TString& face, int32_t size, const TColor& colour) {
        *this = TMarkupState();
        fonts[0] = {face, size, colour};
        current = colour;
    }

    const TFontEntry& Top() const { return fonts[depth]; }
    // Needs alignIndex to be 0 or more, which the caller checks. Levels counted beyond the stack
    // read the last stored entry.
    int32_t Alignment() const { return alignments[std::min(alignIndex, kStackSize - 1)]; }

    // The state a run was opened with.
    void RestoreFrom(const TTextRun& run) {
        // The alignment level is not restored and need not be: an alignment tag after a glyph ends
        // the line, so no break point can lie before such a tag on the same line.
        depth = run.depth;
        bold = run.bold;
        italic = run.italic;
        underline = run.underline;
        link = run.linkId;
        current = run.hoverColour;
        outlineWidth = run.outlineWidth;
        outlineColour = run.outlineColour;
        tracking = run.tracking;
        tab = 0;
    }
};

// One walk over the text, building lines.
class TTextLayout::TLayoutPass {
public:
    TLayoutPass(TTextLayout& layout, TMarkupState& markup)
        : m_layout(layout),
          m_markup(markup),
          m_cache(TFontCache::Instance()),
          m_defaultFont(m_cache.Get(TFontCache::kDefaultName)) {}

    void Run() {
        m_codes = Decode(m_layout.m_text);
        StartLine();
        size_t i = 0;
        while (i < m_codes.size()) {
            // Remembers where the character's source begins, so that a character moved to the next
            // line is read again together with its backslash.
            const size_t start = i;
            if (m_codes[i] == '<') {
                size_t end = 0;
                TTag tag;
                if (ReadTag(m_codes, i, &end, &tag)) {
                    ApplyTag(tag);
                    i = end;
                    continue;
                }
            }
            uint32_t c = m_codes[i];
            // A backslash makes the next character plain text, even "<" or a line feed. A
            // backslash at the very end of the text has nothing to escape and is shown itself.
            if (c == '\\' && i + 1 < m_codes.size())
                c = m_codes[++i];
            else if (c == '\n') {
                EndLine();
                ++i;
                continue;
            }
            i = AddCharacter(start, i, c);
        }
        // A closing alignment tag at the end leaves no empty line behind.
        if (m_lineFromAlignment && !HasGlyphs() && !Current().cursor && m_layout.m_lines.size() > 0) return;
        // Empty text still yields one line here, with the height of the base font.
        EndLine(true);
    }

private:
    // StartLine opens a run straight away, so a line under construction has at least one. The
    // reference goes stale as soon as another run is opened or the line ends.
    TTextRun& Current() { return m_line->runs.back(); }

    bool HasGlyphs() const {
        for (const TTextRun& run : m_line->runs) {
            if (!run.glyphs.empty()) return true;
        }
        return false;
    }

    void StartLine() {
        m_lineFromAlignment = false;
        m_line = std::make_shared<TTextLine>();
        m_x = 0.0f;
        m_overhang = 0.0f;
        m_firstGlyph = true;
        m_pad = 0;
        m_blankIndex = m_shyIndex = -1;
        // Comes last because the new run takes its start from the pen values reset above. The
        // markup state is not reset, so style carries over from line to line.
        OpenRun(false);
    }

    // Opens a run with the current markup state at the current pen. With defaultFont set, the
    // default font stands in for the face asked for, which is kept in otherFont so that
    // AddCharacter can return to it.
    void OpenRun(bool defaultFont) {
        const TMarkupState::TFontEntry& top = m_markup.Top();
        TFont* face = m_cache.Get(top.face);
        TTextRun run;
        run.font = defaultFont ? m_defaultFont : face;
        run.otherFont = defaultFont ? face : nullptr;
        run.size = top.size;
        run.colour = top.colour;
        run.bold = m_markup.bold;
        run.italic = m_markup.italic;
        run.underline = m_markup.underline;
        run.linkId = m_markup.link;
        run.hoverColour = m_markup.current;
        run.outlineWidth = m_markup.outlineWidth;
        run.outlineColour = m_markup.outlineColour;
        run.tracking = m_markup.tracking;
        run.depth = m_markup.depth;
        if (run.font && run.font->IsUsable()) {
            const TFont& f = *run.font;
            // Converts font units to quarter pixels so that ascent plus descent fills the run's
            // size times the glyph fraction. With fraction 1, size 20 and ascent plus descent of
            // 1000 units, it is 20 * 4 / 1000 = 0.08.
            run.glyphScale = TFont::GetGlyphFraction() * static_cast<float>(run.size) * 4.0f /
                             (f.GetAscent() + f.GetDescent());
            run.ascent = static_cast<int32_t>((f.GetAscent() + f.GetLineMargin(true)) * run.glyphScale);
        }
        // A tab sets the pen to an absolute position in the line, whatever came before. It is
        // cleared at once so that later runs go on from the pen.
        if (m_markup.tab != 0) {
            run.tabPosition = m_markup.tab;
            m_x = static_cast<float>(m_markup.tab);
            m_overhang = 0.0f;
            m_markup.tab = 0;
        }
        // Where slanted and upright text meet on a line, the pen moves on by a third of the ascent
        // when leaving italics, or of the descent when entering them, to make room for the slant.
        if (!m_line->runs.empty() && m_line->runs.back().italic != run.italic && run.font) {
            const bool wasItalic = m_line->runs.back().italic;
            m_x += run.glyphScale / 3.0f * (wasItalic ? run.font->GetAscent() : run.font->GetDescent());
        }
        // Provisional: the first glyph of the run sets the start again, because it may be shifted.
        run.penStart = m_x + m_overhang;
        run.startX = QuarterToPixel(run.penStart);
        m_line->runs.push_back(std::move(run));
    }

    void CloseRun() {
        TTextRun& run = Current();
        // Taken from the pen, so the pen must already stand at the run's end; TakeBack moves it
        // back before ending the line for this reason.
        run.endX = QuarterToPixel(m_x);
        if (run.glyphs.empty()) {
            run.first = run.last = -1;
        } else {
            run.first = run.glyphs.front().index;
            run.last = run.glyphs.back().index;
        }
    }

    // Ends the line; the final line opens no new one.
    void EndLine(bool final = false) {
        // Ends the run first, then derives the line's height, ascent and horizontal placement from
        // its runs, and stores the line before a new one replaces it.
        CloseRun();
        TTextLine& line = *m_line;
        int32_t size = 0;
        float wide = 0.0f;
        for (const TTextRun& run : line.runs) {
            // Runs without glyphs count for the height, so a blank line keeps its font's size, but
            // they do not count for the ascent.
            size = std::max(size, run.size);
            if (run.tracking == 1) wide = std::max(wide, run.outlineWidth);
            if (!run.glyphs.empty()) line.ascent = std::max(line.ascent, run.ascent);
        }
        line.outlineExtra = wide;
        // Wide outlines need room above and below: size 20, pad 4 and a wide outline of 2.5 give
        // 20 + 4 + 5 = 29.
        line.height = size + m_pad + static_cast<int32_t>(2.0f * wide);

        int32_t align = m_layout.m_flags & kHAlignCenter ? 1 : (m_layout.m_flags & kHAlignRight ? 2 : 0);
        // An alignment tag in force overrides the layout's flags, also when it says left.
        if (m_markup.alignIndex >= 0) align = m_markup.Alignment();
        const float w = m_x;
        if (align == 1) {
            // The anchor in xOffset stays in plain pixels while xFraction is multiplied by the
            // drawing scale, so scaled text grows around its centre or right edge. With box width
            // 200 and 240 quarters (60 pixels) of text, this gives 100 and -30, or 199 and -60
            // when right-aligned, before the half pixel below.
            line.xOffset = m_layout.m_width / 2;
            line.xFraction = -w / 8.0f;
        } else if (align == 2) {
            line.xOffset = m_layout.m_width - 1;
            line.xFraction = -w / 4.0f;
        }
        line.xFraction += 0.5f;
        m_layout.m_totalHeight += line.height;
        m_layout.m_lines.push_back(m_line);
        if (!final) StartLine();
    }

    // Changes the markup state and then opens a run that carries it. Tags that end the line or set
    // the alignment return early, as EndLine has opened the new run or the present one still
    // serves.
    void ApplyTag(const TTag& tag) {
        TTextRun& before = Current();
        // Must come before the test for "b", which would match this tag as well.
        if (tag.Is("br")) {
            // The padding goes to the line being ended and makes it taller; StartLine clears it
            // for the next.
            if (auto pad = tag.Attribute("pad")) m_pad += std::atoi(pad->c_str());
            EndLine();
            return;
        }
        if (tag.Is("/p")) {
            EndLine();
            return;
        }
        if (tag.Is("a")) {
            if (auto id = tag.Attribute("id")) m_markup.link = id->c_str();
            if (auto colour = tag.Attribute("color")) {
                m_markup.current = ParseColour(*colour, false);
            } else {
                m_markup.current = m_markup.Top().colour;
            }
        } else if (tag.Is("/a")) {
            m_markup.link = TString();
            m_markup.current = m_markup.Top().colour;
        } else if (tag.Is("b") || tag.Is("/b")) {
            m_markup.bold = tag.Is("b");
        } else if (tag.Is("i") || tag.Is("/i")) {
            m_markup.italic = tag.Is("i");
        } else if (tag.Is("u") || tag.Is("/u")) {
            m_markup.underline = tag.Is("u");
        } else if (tag.Is("cursor")) {
            // Marks the run that ends here, so the bar is drawn where that run's glyphs stop.
            before.cursor = true;
        } else if (tag.Is("center") || tag.Is("/center") || tag.Is("left") || tag.Is("/left") ||
                   tag.Is("right") || tag.Is("/right")) {
            // The line before the tag keeps the alignment it was written under (a line with nothing on it
            // yet just changes its alignment); the new line's run has the same style.
            if (HasGlyphs()) {
                EndLine();
                m_lineFromAlignment = true;
            }
            if (tag.text[1] == '/') {
                // A closing tag with nothing open is ignored.
                if (m_markup.alignIndex >= 0) --m_markup.alignIndex;
            } else {
                ++m_markup.alignIndex;
                if (m_markup.alignIndex < kStackSize) {
                    m_markup.alignments[m_markup.alignIndex] =
                        tag.Is("center") ? 1 : (tag.Is("left") ? 0 : 2);
                }
            }
            return;
        } else if (tag.Is("font")) {
            if (m_markup.depth + 1 < kStackSize) {
                // The new entry starts as a copy of the one below, so attributes the tag leaves
                // out are inherited.
                m_markup.fonts[m_markup.depth + 1] = m_markup.fonts[m_markup.depth];
                ++m_markup.depth;
                TMarkupState::TFontEntry& top = m_markup.fonts[m_markup.depth];
                if (auto size = tag.Attribute("size")) top.size = std::atoi(size->c_str());
                if (auto colour = tag.Attribute("color")) top.colour = ParseColour(*colour, true);
                if (auto face = tag.Attribute("face")) top.face = face->c_str();
            }
        } else if (tag.Is("/font")) {
            if (m_markup.depth > 0) --m_markup.depth;
        } else if (tag.Is("outline")) {
            auto colour = tag.Attribute("color");
            m_markup.outlineColour = colour ? ParseColour(*colour, false) : TColor();
            auto track = tag.Attribute("track");
            m_markup.tracking = track && *track == "wide" ? 1 : 0;
            auto size = tag.Attribute("size");
            // Without a size the outline is 2 pixels wide.
            m_markup.outlineWidth = size ? static_cast<float>(std::atof(size->c_str())) : 2.0f;
        } else if (tag.Is("/outline")) {
            m_markup.outlineWidth = 0.0f;
            m_markup.tracking = 0;
            m_markup.outlineColour = TColor();
        } else if (tag.Is("tab")) {
            // Pixels become quarter pixels: position 30 is stored as 120. The run opened below
            // jumps there.
            if (auto pos = tag.Attribute("pos")) m_markup.tab = std::atoi(pos->c_str()) * 4;
        }
        // Every tag ends the run; the next run takes the state after the tag.
        CloseRun();
        OpenRun(false);
    }

    // Adds the character at index (its text starting at start, before any escape); returns the index to go
    // on from.
    size_t AddCharacter(size_t start, size_t index, uint32_t c) {
        // Places one character: picks the font that has it, works out where it would end, and
        // either breaks the line or adds it. After a break it returns an earlier position or the
        // character's own start, and Run reads the text again from there.
        TTextRun* run = &Current();
        if (!run->font) {
            Log(FormatString("ERROR: FONT missing in text when attempting to render string %s.",
                             m_layout.m_text));
            return index + 1;
        }
        int32_t glyph = run->font->FindGlyph(c);
        if (!run->otherFont) {
            // When the face lacks the character but the default font has it, a run in the default
            // font starts here.
            if (glyph < 0 && m_defaultFont && m_defaultFont != run->font) {
                const int32_t fallback = m_defaultFont->FindGlyph(c);
                if (fallback >= 0) {
                    CloseRun();
                    OpenRun(true);
                    run = &Current();
                    glyph = fallback;
                }
            }
        } else {
            // While the default font stands in, each character is first looked up in the face
            // asked for, so the substitution ends as soon as that face can show the text again.
            const int32_t again = run->otherFont->FindGlyph(c);
            if (again >= 0) {
                CloseRun();
                OpenRun(false);
                run = &Current();
                glyph = again;
            }
        }
        // A character that neither font has is dropped. This applies to blanks and soft hyphens
        // too, which then offer no break point.
        if (glyph < 0) return index + 1;

        const TFont& font = *run->font;
        const float scale = run->glyphScale;
        // Taken after any change of font above, so that a break point refers to the run that
        // really holds the character.
        const int32_t runIndex = static_cast<int32_t>(m_line->runs.size()) - 1;
        if (c == kBlank) {
            m_blankIndex = static_cast<int32_t>(index);
            // The pen before the blank: a line broken here is measured without it. An earlier soft
            // hyphen is forgotten, since the later break point fills the line better.
            m_blankX = m_x;
            m_blankRun = runIndex;
            m_shyIndex = -1;
        }

        float pen = m_x;
        const bool first = m_firstGlyph;
        // Shifts the line's first glyph so that its left edge lies one pixel (4 quarters) from the
        // start, whatever side bearing it has.
        if (first) pen += 4.0f - font.GetLeft(glyph) * scale;
        pen += m_overhang;
        float advance = font.GetAdvance(glyph);
        // Wide tracking adds twice the outline width after each glyph, in font units so that the
        // scale cancels out: width 2 adds 16 quarters, or 4 pixels. DrawRun adds the same amount
        // and the two must agree.
        if (run->tracking == 1 && scale != 0.0f) advance += run->outlineWidth * 2.0f * 4.0f / scale;
        const float right = font.GetRight(glyph);
        float next = pen + advance * scale, overhang = 0.0f;
        // If the glyph reaches past its advance, the pen covers the whole glyph and the negative
        // overhang brings the next one back. With advance 500, right edge 540 and scale 0.1 the
        // pen moves 54, the overhang is -4, and the next glyph starts 50 further on.
        if (advance < right) {
            next = pen + right * scale;
            overhang = (advance - right) * scale;
        }

        // A soft hyphen is recorded without moving the pen, so it takes no room unless the line
        // breaks at it; m_shyX is the line's end with the hyphen shown.
        if (c == kSoftHyphen) {
            m_shyIndex = static_cast<int32_t>(index);
            m_shyX = next;
            m_shyRun = runIndex;
            if (run->glyphs.empty()) run->penStart = pen;
            run->glyphs.push_back({static_cast<int32_t>(index), c, glyph, true});
            return index + 1;
        }

        // One pixel must stay free at the right. In a box of 100 pixels (400 quarters) a glyph
        // ending at 396.4 rounds to 400 and fits, while one ending at 396.6 rounds to 401 and
        // breaks the line. An overflowing blank breaks at itself and vanishes.
        if (!(m_layout.m_flags & kNoWrap) &&
            static_cast<float>(m_layout.m_width) * 4.0f < std::round(next + 4.0f)) {
            if (m_shyIndex >= 0 && m_shyIndex > m_blankIndex) {
                const size_t resume = static_cast<size_t>(m_shyIndex) + 1;
                TakeBack(m_shyRun, m_shyIndex, true, m_shyX);
                return resume;
            }
            if (m_blankIndex >= 0) {
                const size_t resume = static_cast<size_t>(m_blankIndex) + 1;
                TakeBack(m_blankRun, m_blankIndex, false, m_blankX);
                return resume;
            }
            // Without a break point the line ends before this character, which is then read again.
            // A line's first glyph is placed even if it is too wide; sending it on would repeat
            // forever.
            if (!first) {
                EndLine();
                return start;
            }
        }

        if (run->glyphs.empty()) {
            run->penStart = pen;
            run->startX = QuarterToPixel(pen);
        }
        run->glyphs.push_back({static_cast<int32_t>(index), c, glyph, false});
        m_x = next;
        m_overhang = overhang;
        m_firstGlyph = false;
        return index + 1;
    }

    // Ends the line at a break point inside run `runIndex`: after the character at `index` (a soft
    // hyphen, kept) or before it (a blank); the runs after it go back to be laid out again on the next
    // line, with the state their text started in.
    void TakeBack(int32_t runIndex, int32_t index, bool keep, float x) {
        // Runs after the break go first, so that Current() is the run holding it and the dropped
        // runs no longer affect the line's height.
        m_line->runs.resize(static_cast<size_t>(runIndex) + 1);
        TTextRun& run = Current();
        std::erase_if(run.glyphs,
                      [&](const TTextGlyph& g) { return keep ? g.index > index : g.index >= index; });
        // Must happen before EndLine, which opens the next line's run from the markup state. Tags
        // after the break point are then read again and applied anew.
        m_markup.RestoreFrom(run);
        m_x = x;
        EndLine();
    }

    TTextLayout& m_layout;
    TMarkupState& m_markup;
    TFontCache& m_cache;
    // May be null, in which case missing glyphs have no substitute.
    TFont* m_defaultFont;
    std::vector<uint32_t> m_codes;

    std::shared_ptr<TTextLine> m_line;
    // End of the text so far on this line, in quarter pixels, including any part of a glyph that
    // reaches past its advance.
    float m_x = 0.0f;
    // Zero or negative: added to m_x it gives the place where the next glyph starts.
    float m_overhang = 0.0f;
    bool m_firstGlyph = true;
    int32_t m_pad = 0;
    // Latest break point at a blank, as a character index, or -1 for none on this line. The
    // position and run below mean something only when it is set; the soft hyphen's fields work the
    // same way.
    int32_t m_blankIndex = -1;
    float m_blankX = 0.0f;
    int32_t m_blankRun = 0;
    int32_t m_shyIndex = -1;
    float m_shyX = 0.0f;
    int32_t m_shyRun = 0;
    bool m_lineFromAlignment = false;
};

// Makes text appear literally in a layout: "a<b" becomes "a\<b", and Run drops the backslash
// again. A ">" needs no escape, as it matters only inside a tag; line feeds still break lines.
TString EscapeMarkup(const TString& text) {
    TString escaped;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const uint32_t c = text.CharAt(i);
        if (c == '<' || c == '\\') escaped += "\\";
        escaped += TString(c);
    }
    return escaped;
}

TTextLayout::TTextLayout(const TString& text, int32_t width, int32_t height, int32_t flags,
                         const TString& fontName, int32_t fontSize, const TColor& colour)
    : m_text(text),
      m_markup(std::make_unique<TMarkupState>()),
      m_width(width),
      m_height(height),
      m_fontSize(fontSize),
      m_colour(colour),
      m_flags(flags) {
    m_fontName = fontName.IsEmpty() ? TString(TFontCache::kDefaultName) : fontName;
    Layout();
}

// Defined here because TMarkupState is complete only in this file, and destroying the owned state
// needs the complete type.
TTextLayout::~TTextLayout() = default;

void TTextLayout::SetText(const TString& text) {
    if (text == m_text) return;
    m_text = text;
    Layout();
}

void TTextLayout::SetFont(const TString& name) {
    // The empty name is resolved before comparing, so switching between it and the default font's
    // name causes no new layout.
    const TString font = name.IsEmpty() ? TString(TFontCache::kDefaultName) : name;
    if (font == m_fontName) return;
    m_fontName = font;
    Layout();
}

void TTextLayout::SetFontSize(int32_t size) {
    if (size == m_fontSize) return;
    m_fontSize = size;
    Layout();
}

// Runs store their colour, so a new base colour needs a new layout.
void TTextLayout::SetColor(const TColor& colour) {
    if (!(colour != m_colour)) return;
    m_colour = colour;
    Layout();
}

void TTextLayout::SetRotation(float degrees, int32_t mode, const TPoint* origin) {
    float c = std::cos(degrees * kPi / 180.0f);
    float s = std::sin(degrees * kPi / 180.0f);
    // Snaps a turn that is almost none, such as 360 degrees with its tiny sine, to exact values,
    // because Turn recognises the unrotated case by exact comparison.
    if (std::fabs(c - 1.0f) < 0.0001f && std::fabs(s) < 0.0001f) {
        c = 1.0f;
        s = 0.0f;
    }
    std::optional<TPoint> point;
    // The origin is copied, so the caller's point need not outlive the call.
    if (origin) point = *origin;
    const bool sameOrigin = point.has_value() == m_rotationOrigin.has_value() &&
                            (!point || (point->x == m_rotationOrigin->x && point->y == m_rotationOrigin->y));
    if (c == m_cos && s == m_sin && mode == m_rotationMode && sameOrigin) return;
    m_cos = c;
    m_sin = s;
    m_rotationMode = mode;
    m_rotationOrigin = point;
    Layout();
}

// Builds all lines anew from the text and the base style; the setters call it after storing a
// changed value. The vertical placement comes after the pass because it needs the total height.
void TTextLayout::Layout() {
    m_lines.clear();
    m_totalHeight = 0;
    m_markup->Reset(m_fontName, m_fontSize, m_colour);
    TLayoutPass(*this, *m_markup).Run();

    int32_t top = 0;
    m_verticalOffset = 0.0f;
    if (m_flags & kVAlignCenter) {
        // As with the horizontal offsets, the anchor stays unscaled and the offset is scaled when
        // drawing. With height 100 and 40 of text this gives 50 and -20: the text spans 30 to 70
        // at scale 1 and 10 to 90 at scale 2.
        top = m_height / 2;
        m_verticalOffset = -static_cast<float>(m_totalHeight) / 2.0f;
    } else if (m_flags & kVAlignBottom) {
        top = m_height;
        m_verticalOffset = -static_cast<float>(m_totalHeight);
    }
    m_bounds = TRect(0, top, 0, m_totalHeight);
}

TRect TTextLayout::GetBounds(float scale) const {
    int32_t left = 0, right = 0;
    bool any = false;
    // Starts at the first visible line; a negative scroll position counts as 0.
    for (size_t i = static_cast<size_t>(std::max(0.0f, m_firstLine)); i < m_lines.size(); ++i) {
        const TTextLine& line = *m_lines[i];
        if (line.runs.empty()) continue;
        const float offset = static_cast<float>(line.xOffset) + scale * line.xFraction;
        const int32_t l = static_cast<int32_t>(scale * line.runs.front().startX + offset);
        const int32_t r = static_cast<int32_t>(scale * line.runs.back().endX + offset);
        // The first line sets the left edge outright, otherwise the initial 0 would win over an
        // indented line. The right edge does start from 0.
        left = any ? std::min(left, l) : l;
        right = std::max(right, r);
        any = true;
    }
    const int32_t top = static_cast<int32_t>(static_cast<float>(m_bounds.top) + scale * m_verticalOffset);
    return TRect(left, top, right, static_cast<int32_t>(scale * static_cast<float>(m_totalHeight)) + top);
}

TString TTextLayout::GetLinkAt(const TPoint& point) const {
    // Works in the layout's own pixels at scale 1 and without rotation, so the point must be given
    // in those terms.
    float y0 = static_cast<float>(m_bounds.top) + m_verticalOffset;
    const float x = static_cast<float>(point.x), y = static_cast<float>(point.y);
    for (size_t i = static_cast<size_t>(std::max(0.0f, m_firstLine)); i < m_lines.size(); ++i) {
        const TTextLine& line = *m_lines[i];
        const float height = static_cast<float>(line.height);
        // The padding above a line belongs to it, so no gap between lines falls through.
        if (y >= y0 - static_cast<float>(m_padding) && y < y0 + height) {
            for (const TTextRun& run : line.runs) {
                const float left = static_cast<float>(line.xOffset + run.startX) + line.xFraction;
                const float right = line.xFraction + static_cast<float>(line.xOffset + run.endX);
                // The right edge is exclusive, so a point on the border of two touching runs
                // belongs to the later one. The first run hit decides, and it gives an empty id if
                // it is no link.
                if (left <= x && x < right) return run.linkId;
            }
        }
        y0 += static_cast<float>(m_padding) + height;
    }
    return TString();
}

// Returns true when the hovered link changed, so the text needs drawing again. No new layout is
// needed, because DrawRun picks the colour; a null point clears the hover.
bool TTextLayout::SetHoverLink(const TPoint* point) {
    TString link = point ? GetLinkAt(*point) : TString();
    if (link == m_hoverLink) return false;
    m_hoverLink = link;
    return true;
}

int32_t TTextLayout::GetScrollLimit(float scale) const {
    if (m_lines.size() < 2) return 0;
    float sum = 0.0f;
    for (size_t i = m_lines.size(); i-- > 0;) {
        sum += scale * static_cast<float>(m_lines[i]->height + m_padding);
        if (sum > static_cast<float>(m_height)) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

void TTextLayout::SetPlacement(TTextPlacement placement) {
    Placement() = std::move(placement);
}

// Moves the position to the viewport's origin and adds the centring offset when drawing to the
// screen. The scale changes only if the hook reports a host; each hook may be unset.
void TTextLayout::PlaceOnScreen(TVec2& position, float& scale) {
    const TTextPlacement& placement = Placement();
    TRenderer* renderer = TRenderer::GetInstance();
    if (placement.centeringOffset && renderer && renderer->IsDrawingToScreen()) {
        const TPoint offset = placement.centeringOffset();
        position.x += static_cast<float>(offset.x);
        position.y += static_cast<float>(offset.y);
    }
    if (renderer) {
        const TRect viewport = renderer->GetViewport();
        position.x += static_cast<float>(viewport.left);
        position.y += static_cast<float>(viewport.top);
    }
    if (placement.viewportScale) {
        bool hosted = false;
        const float viewportScale = placement.viewportScale(&hosted);
        if (hosted) scale *= viewportScale;
    }
}

// Rotates a point given in quarter pixels about the origin, which is stored in pixels and
// therefore multiplied by 4. As y grows downward, positive angles turn clockwise: at 90 degrees
// about zero, (4, 0) goes to (0, 4).
TVec2 TTextLayout::Turn(float x, float y) const {
    if (m_sin == 0.0f && m_cos == 1.0f) return TVec2(x, y);
    const float ox = m_rotationOrigin ? 4.0f * static_cast<float>(m_rotationOrigin->x) : 0.0f;
    const float oy = m_rotationOrigin ? 4.0f * static_cast<float>(m_rotationOrigin->y) : 0.0f;
    const float dx = x - ox, dy = y - oy;
    return TVec2(ox + dx * m_cos - dy * m_sin, oy + dx * m_sin + dy * m_cos);
}

void TTextLayout::Draw(const TVec2& position, uint32_t heightLimit, float scale, float alpha,
                       bool renderToTexture, const TTexturePtr& target) {
    if (scale < 0.0f) return;
    TVec2 at = position;
    // When drawing into a texture, the position and scale are used as given.
    if (!renderToTexture && !target) PlaceOnScreen(at, scale);
    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    if (!drawer.Begin(at.x, at.y, target)) return;
    DrawLines(drawer, heightLimit, scale, alpha);
    drawer.End();
}

void TTextLayout::DrawInto(const TPixelTarget& target, const TVec2& position, uint32_t heightLimit,
                           float scale, float alpha) {
    if (scale < 0.0f) return;
    TKvMiniVecDraw& drawer = *TKvMiniVecDraw::Get();
    drawer.BeginPixels(position.x, position.y, &target);
    DrawLines(drawer, heightLimit, scale, alpha);
    drawer.End();
}

void TTextLayout::DrawLines(TKvMiniVecDraw& drawer, uint32_t heightLimit, float scale, float alpha) {
    drawer.SetOptions(m_drawerOptions[0], m_drawerOptions[1]);
    drawer.SetRotation(m_cos, m_sin);
    const float firstLine = std::max(0.0f, m_firstLine);
    const size_t first = static_cast<size_t>(firstLine);
    const float fraction = firstLine - static_cast<float>(first);
    const float top = static_cast<float>(m_bounds.top);
    float y = (m_unscaledOffset ? m_verticalOffset + top / (scale > 0.0f ? scale : 1.0f)
                                : scale * m_verticalOffset + top) -
              scale * fraction * static_cast<float>(m_fontSize);
    for (size_t i = first; i < m_lines.size(); ++i) {
        const TTextLine& line = *m_lines[i];
        const float bottom = y + scale * static_cast<float>(line.height);
        // Stops at the first line that does not fit completely, so no line is cut at the bottom.
        // Lines wholly above 0 are not drawn, but y still moves past them.
        if (bottom > static_cast<float>(heightLimit)) break;
        if (bottom >= 0.0f) {
            for (size_t r = 0; r < line.runs.size(); ++r) {
                DrawRun(drawer, line, line.runs[r], r + 1 == line.runs.size(), y, scale, alpha);
            }
        }
        y += scale * static_cast<float>(line.height + m_padding);
    }
}

void TTextLayout::DrawRun(TKvMiniVecDraw& drawer, const TTextLine& line, const TTextRun& run,
                          bool lastRunOfLine, float lineY, float scale, float alpha) {
    if (!run.font) return;
    const TFont& font = *run.font;
    // Compares link ids, so all runs of a link light up together, even across lines or changes of
    // style.
    const TColor text = m_hoverLink.NotEmpty() && m_hoverLink == run.linkId ? run.hoverColour : run.colour;
    const float glyphScale = run.glyphScale * scale;
    const float baseline =
        4.0f * (lineY + scale * line.outlineExtra) + scale * static_cast<float>(line.ascent);
    const float lineStart = 4.0f * (static_cast<float>(line.xOffset) + scale * line.xFraction);
    const float wideExtra = run.tracking == 1 ? run.outlineWidth * 2.0f * 4.0f : 0.0f;
    const float bold = run.bold || font.IsOutlined()
                           ? static_cast<float>(run.size) * scale * 0.0125f * font.GetOutlineScale()
                           : 0.0f;

    // Walks the pen with the same advances as AddCharacter and returns where it ends. Outline and
    // text both use it, so they fall on the same positions.
    auto drawGlyphs = [&]() {
        drawer.SetItalic(run.italic);
        float pen = lineStart + scale * run.penStart;
        for (size_t g = 0; g < run.glyphs.size(); ++g) {
            const TTextGlyph& glyph = run.glyphs[g];
            // A soft hyphen shows only as the last glyph of the line, where a break at it leaves
            // it. Elsewhere it is skipped without moving the pen, as in the layout.
            if (glyph.softHyphen && !(lastRunOfLine && g + 1 == run.glyphs.size())) continue;
            const float sx = glyphScale / 128.0f;
            drawer.SetScale(sx, sx * font.GetFitScale(glyph.glyph));
            const TVec2 at = Turn(pen, baseline);
            // Rounding applies to the drawn position and not to the pen, so errors do not add up
            // along the run.
            drawer.DrawGlyph(font.GetOutline(glyph.glyph), static_cast<int32_t>(std::lround(at.x)),
                             static_cast<int32_t>(std::lround(at.y)));
            pen += font.GetAdvance(glyph.glyph) * glyphScale + wideExtra * scale;
        }
        return pen;
    };

    // The outline is drawn first so that the text lies on top of it. In bold text its stroke grows
    // by the bold width, which keeps the visible rim as wide as asked.
    if (run.outlineWidth > 0.0f) {
        const float outline = run.outlineWidth * scale;
        drawer.SetColour(255, run.outlineColour, alpha);
        drawer.SetColour(254, text, 0.0f);
        drawer.SetColour(1, text, 0.0f);
        drawer.SetStrokes(bold > 0.0f ? outline + bold : outline, bold);
        drawGlyphs();
    }
    drawer.SetColour(255, text, alpha);
    drawer.SetColour(1, text, alpha);
    drawer.SetStrokes(bold, 0.0f);
    const float penEnd = drawGlyphs();
    // The drawer is shared, so strokes and slant are reset before the bars and the next run.
    drawer.SetStrokes(0.0f, 0.0f);
    drawer.SetItalic(false);

    const float unit = 4.0f * std::max(1.0f, scale);
    // Does not ask for glyphs, so a cursor in an empty run is drawn too, at the run's start.
    if (run.cursor) {
        const TVec2 at = Turn(penEnd, baseline - font.GetAscent() * glyphScale);
        drawer.DrawBar(at.x, at.y, at.x + unit, at.y + (font.GetAscent() + font.GetDescent()) * glyphScale);
    }
    if (run.underline && !run.glyphs.empty()) {
        const float start = lineStart + scale * run.penStart;
        // Both the gap and the thickness are at least one pixel. Size 25 at scale 1 gives a gap of
        // 2 pixels (8 quarters) and a thickness of 1.5 pixels (6 quarters).
        const float below = 4.0f * std::max(1.0f, 0.08f * static_cast<float>(run.size) * scale);
        const float thickness = 4.0f * std::max(1.0f, 0.06f * static_cast<float>(run.size) * scale);
        const TVec2 at = Turn(start, baseline + below);
        drawer.DrawBar(at.x, at.y, at.x + (penEnd - start), at.y + thickness);
    }
}

}  // namespace QN50

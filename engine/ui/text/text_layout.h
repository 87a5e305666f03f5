// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/render/texture.h"

namespace QN50 {

class TFont;
class TKvMiniVecDraw;
struct TPixelTarget;

// Layout flags.
enum ETextLayoutFlags : int32_t {
    kHAlignCenter = 1,
    kHAlignRight = 2,
    kVAlignCenter = 4,
    kVAlignBottom = 8,
    kNoWrap = 16,
};

// A glyph a run draws: the character's index in the text, its code and its record in the run's font.
// A soft hyphen is drawn only as the last glyph of its line.
struct TTextGlyph {
    int32_t index = 0;
    uint32_t code = 0;
    int32_t glyph = -1;
    bool softHyphen = false;
};

// A stretch of text in one style and font. Positions: startX and endX are whole pixels from the line's
// start (the pen at the first glyph, and the ink end); penStart keeps the pen in quarter pixels.
struct TTextRun {
    TFont* font = nullptr;
    float glyphScale = 0.0f;  // quarter pixels per font size unit
    int32_t size = 0;
    int32_t ascent = 0;          // (font ascent + top line margin) x glyph scale, quarter pixels
    TFont* otherFont = nullptr;  // the face, while the run is drawn with the default font
    TColor colour;
    bool bold = false, italic = false, underline = false, cursor = false;
    int32_t first = -2, last = -2;  // character indices of the first and last glyph; -2 while open
    int32_t startX = 0, endX = 0;
    TString linkId;
    TColor hoverColour;
    float outlineWidth = 0.0f;
    TColor outlineColour;
    int32_t tracking = 0;     // 1 wide, 0 narrow
    int32_t tabPosition = 0;  // quarter pixels; 0 none
    int32_t depth = 0;        // font-stack depth at the run's start
    float penStart = 0.0f;
    std::vector<TTextGlyph> glyphs;
};

struct TTextLine {
    int32_t height = 0;  // largest run size + the line's pad + twice the widest "wide" outline
    float outlineExtra = 0.0f;
    int32_t ascent = 0;  // largest run ascent, quarter pixels
    int32_t xOffset = 0;
    float xFraction = 0.0f;
    std::vector<TTextRun> runs;
};

// Where text drawn on the screen lands: the letterbox centring offset (applied while drawing to the
// screen) and the viewport scale of a hosted window (hosted tells whether it applies). The platform
// installs them; without them text lands at its position at its own scale.
struct TTextPlacement {
    std::function<TPoint()> centeringOffset;
    std::function<float(bool* hosted)> viewportScale;
};

// A block of marked-up text broken into lines of styled runs, measured, hit-tested for links and drawn
// with the vector fonts (engine/ui/text/font_cache.h, engine/ui/text/mini_vec_draw.h).
//
// Markup: tags "br" (pad), "/p", "a" (id, color), "/a", "b", "/b", "i", "/i", "u", "/u", "cursor",
// "center", "/center", "left", "/left", "right", "/right", "font" (size, color, face), "/font", "outline"
// (color, track, size), "/outline" and "tab" (pos); any other tag is consumed without effect; an opening
// bracket without a closing one is ordinary text. "\" makes the next character literal, a line feed ends
// the line, a soft hyphen (U+00AD) is a break opportunity drawn only where the line breaks. Colours are
// hexadecimal digits with an optional "#" (eight digits carry alpha in a font tag).
//
// Every change of text, font, size, colour or rotation lays the text out again. Main thread only.
class TTextLayout {
public:
    static constexpr int32_t kStackSize = 32;
    static constexpr int32_t kMaxTagLength = 128;

    TTextLayout(const TString& text, int32_t width, int32_t height, int32_t flags, const TString& fontName,
                int32_t fontSize, const TColor& colour);
    ~TTextLayout();
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    // Each lays the text out again only when the value changes. An empty font name is "__DEFAULT".
    void SetText(const TString& text);
    void SetFont(const TString& name);
    void SetFontSize(int32_t size);
    void SetColor(const TColor& colour);
    // Degrees; the mode is the caller's and is kept; the origin (null: the text's position) is the
    // centre of the rotation, relative to the drawing position.
    void SetRotation(float degrees, int32_t mode, const TPoint* origin);
    // Extra pixels between lines.
    void SetPadding(int32_t padding) { m_padding = padding; }
    // The scroll position: the first line drawn; a fraction shifts it up.
    void SetFirstLine(float line) { m_firstLine = line; }
    float GetFirstLine() const { return m_firstLine; }
    // Two options handed to the glyph drawer before each draw.
    void SetDrawerOptions(bool first, bool second) {
        m_drawerOptions[0] = first;
        m_drawerOptions[1] = second;
    }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    // With it (the default) the vertical offset is not scaled when drawing.
    void SetUnscaledOffset(bool unscaled) { m_unscaledOffset = unscaled; }

    const TString& GetText() const { return m_text; }
    TString GetFontName() const { return m_fontName; }
    int32_t GetFontSize() const { return m_fontSize; }
    int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
    const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return m_lines; }
    int32_t GetTotalHeight() const { return m_totalHeight; }

    // The rectangle the text covers at a scale.
    TRect GetBounds(float scale) const;
    // The link id under a point (relative to the drawing position); empty for none.
    TString GetLinkAt(const TPoint& point) const;
    // Stores the link under the point (none: null) as hovered; true when that changed.
    bool SetHoverLink(const TPoint* point);
    const TString& GetHoverLink() const { return m_hoverLink; }
    // How many lines from the top must scroll away for the last line to show; 0 when all fit.
    int32_t GetScrollLimit(float scale) const;

    // Draws at a position (pixels) down to heightLimit pixels below it. On the screen (no render-to-texture
    // flag, no target) the position gets the letterbox offset and the viewport origin; with a target
    // texture the glyphs are blended into its locked pixels. A negative scale draws nothing.
    void Draw(const TVec2& position, uint32_t heightLimit, float scale, float alpha, bool renderToTexture,
              const TTexturePtr& target);
    // The same into an image the caller has locked.
    void DrawInto(const TPixelTarget& target, const TVec2& position, uint32_t heightLimit, float scale,
                  float alpha);

    static void SetPlacement(TTextPlacement placement);

private:
    struct TMarkupState;
    class TLayoutPass;

    void Layout();
    // Moves a position on the screen by the letterbox offset and the viewport origin, and scales a hosted
    // window's text by the viewport scale.
    static void PlaceOnScreen(TVec2& position, float& scale);
    void DrawLines(TKvMiniVecDraw& drawer, uint32_t heightLimit, float scale, float alpha);
    void DrawRun(TKvMiniVecDraw& drawer, const TTextLine& line, const TTextRun& run, bool lastRunOfLine,
                 float lineY, float scale, float alpha);
    TVec2 Turn(float x, float y) const;

    TString m_text;
    std::unique_ptr<TMarkupState> m_markup;
    TRect m_bounds;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_cos = 1.0f;
    float m_sin = 0.0f;
    int32_t m_rotationMode = 0;
    std::optional<TPoint> m_rotationOrigin;
    bool m_drawerOptions[2] = {false, false};
    int32_t m_padding = 0;
    std::vector<std::shared_ptr<TTextLine>> m_lines;
    TString m_fontName;
    int32_t m_fontSize = 0;
    TColor m_colour;
    float m_firstLine = 0.0f;
    float m_verticalOffset = 0.0f;
    TString m_hoverLink;
    int32_t m_flags = 0;
    float m_scale = 1.0f;
    bool m_unscaledOffset = true;
    int32_t m_totalHeight = 0;
};

// The text as markup that shows it as it is, a backslash put before every "<" and every backslash: for
// names and other text that must never be read as tags.
TString EscapeMarkup(const TString& text);

}  // namespace QN50

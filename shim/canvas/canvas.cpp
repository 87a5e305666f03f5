// SPDX-License-Identifier: MIT
#include "shim/canvas/canvas.h"

#include <algorithm>
#include <cmath>

namespace shim::canvas {

namespace {

// 35 becomes 36, while 34 stays as it is.
int RoundUpEven(int value) {
    return value + (value & 1);
}

}  // namespace

TQuad RectQuad(float x, float y, float width, float height) {
    return TQuad{{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}};
}

// The corners are turned as offsets from the centre and keep their order, so the texture turns
// with the quad. For 4 x 2 at a quarter turn, the top-left offset (-2, -1) becomes (1, -2), now at
// the upper right.
TQuad RotatedQuad(float cx, float cy, float width, float height, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float hw = width * 0.5f, hh = height * 0.5f;
    // With y downward, (a cos - b sin, a sin + b cos) turns clockwise on the screen.
    auto corner = [&](float a, float b) { return TPointF{cx + a * c - b * s, cy + a * s + b * c}; };
    return TQuad{{corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh)}};
}

const TCanvasTexture* TCanvasImage::Pattern(int index) const {
    if (index < 0 || index >= PatternCount()) return nullptr;
    return m_patterns[static_cast<size_t>(index)].get();
}

uint8_t TCanvasImage::PatternAlpha(int index, int x, int y) const {
    if (index < 0 || index >= PatternCount() || x < 0 || y < 0 || x >= m_patternWidth || y >= m_patternHeight)
        return 0;
    // Undoes the row-by-row numbering: with 4 columns of 10 x 8 patterns, pattern 6 is column 2,
    // row 1, so its pixel (3, 2) is picture pixel (23, 10).
    const int px = index % m_columns * m_patternWidth + x, py = index / m_columns * m_patternHeight + y;
    return m_alpha[static_cast<size_t>(py) * static_cast<size_t>(m_pictureWidth) + static_cast<size_t>(px)];
}

std::shared_ptr<TCanvasImage> ICanvas::CreateImage(const TArgb* pixels, int width, int height, int columns,
                                                   int rows) {
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    // At most one column per pixel, and at least one, keeps the divisions below from dividing by
    // zero or giving patterns of width 0; the same goes for rows.
    columns = std::clamp(columns, 1, width);
    rows = std::clamp(rows, 1, height);
    auto image = std::make_shared<TCanvasImage>();
    image->m_pictureWidth = width;
    image->m_pictureHeight = height;
    image->m_columns = columns;
    image->m_rows = rows;
    // Whole division leaves the remainder out: 100 pixels in 3 columns give patterns of 33, and
    // the last pixel column is in none.
    const int pw = width / columns, ph = height / rows;
    image->m_patternWidth = pw;
    image->m_patternHeight = ph;
    image->m_alpha.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < image->m_alpha.size(); ++i)
        image->m_alpha[i] = static_cast<uint8_t>(pixels[i] >> 24);
    const int tw = RoundUpEven(pw + 2 * TCanvasImage::kBorder);
    const int th = RoundUpEven(ph + 2 * TCanvasImage::kBorder);
    // One buffer serves all patterns, as each pass overwrites every pixel of it.
    std::vector<TArgb> padded(static_cast<size_t>(tw) * static_cast<size_t>(th));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Each texture pixel takes the nearest pattern pixel: the pattern itself, its edges repeated
            // into the border and into the even-rounding column or row.
            for (int y = 0; y < th; ++y) {
                const int sy = row * ph + std::clamp(y - TCanvasImage::kBorder, 0, ph - 1);
                const TArgb* source = pixels + static_cast<size_t>(sy) * static_cast<size_t>(width);
                TArgb* target = padded.data() + static_cast<size_t>(y) * static_cast<size_t>(tw);
                for (int x = 0; x < tw; ++x) {
                    // For a pattern 33 wide, tw is 36: x = 0 and 1 take pattern column 0, x = 33
                    // to 35 take column 32. The clamp also keeps the neighbouring pattern out.
                    target[x] = source[column * pw + std::clamp(x - TCanvasImage::kBorder, 0, pw - 1)];
                }
            }
            std::shared_ptr<TCanvasTexture> texture = CreateTexture(tw, th, ETextureUsage::Static);
            // One failed texture fails the whole picture, so an image that is returned has all its
            // patterns.
            if (!texture || !WritePixels(*texture, padded.data(), padded.size())) return nullptr;
            // Appending in this loop order gives pattern index row * columns + column, which
            // PatternAlpha depends on.
            image->m_patterns.push_back(std::move(texture));
        }
    }
    return image;
}

bool ICanvas::ReadPattern(const TCanvasImage& image, int pattern, std::vector<TArgb>& pixels) {
    const TCanvasTexture* texture = image.Pattern(pattern);
    std::vector<TArgb> padded;
    // The null test must come first: ReadPixels takes nullptr to mean the back buffer and would
    // return the wrong picture.
    if (texture == nullptr || !ReadPixels(texture, padded)) return false;
    const auto width = static_cast<size_t>(image.PatternWidth());
    pixels.resize(width * static_cast<size_t>(image.PatternHeight()));
    for (int y = 0; y < image.PatternHeight(); ++y) {
        // Skips the border row above and the border pixel on the left. Rows are texture->Width()
        // apart, which can exceed the pattern's width by 3 because of the rounding.
        const TArgb* row =
            padded.data() +
            static_cast<size_t>(y + TCanvasImage::kBorder) * static_cast<size_t>(texture->Width()) +
            TCanvasImage::kBorder;
        std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * width));
    }
    return true;
}

bool ICanvas::DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad, const TColor4& colors,
                          const TRectF& source, uint32_t drawFx) {
    const TCanvasTexture* texture = image.Pattern(pattern);
    if (texture == nullptr) return false;
    const auto border = static_cast<float>(TCanvasImage::kBorder);
    // Moves the region from pattern to texture pixels: the whole of a 32 x 32 pattern, 0 to 32,
    // becomes 1 to 33 on both axes.
    TexMap(*texture, quad, colors,
           TRectF{source.left + border, source.top + border, source.right + border, source.bottom + border},
           drawFx);
    return true;
}

bool ICanvas::DrawPattern(const TCanvasImage& image, int pattern, const TQuad& quad, const TColor4& colors,
                          uint32_t drawFx) {
    // Goes through the virtual overload, so a canvas that overrides that one handles whole
    // patterns too.
    return DrawPattern(
        image, pattern, quad, colors,
        TRectF{0, 0, static_cast<float>(image.PatternWidth()), static_cast<float>(image.PatternHeight())},
        drawFx);
}

}  // namespace shim::canvas

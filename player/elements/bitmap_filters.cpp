// SPDX-License-Identifier: MIT
#include "player/elements/bitmap_filters.h"

#include "player/script/random.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zp {

namespace {

int Channel(uint32_t pixel, int shift) {
    return static_cast<int>(pixel >> shift & 0xFF);
}

// Rounds before clamping, with halves away from zero: 127.5 gives 128, -3.2 gives 0 and 300 gives
// 255.
uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The clamps keep a channel that runs over from spilling into its neighbour. The top byte is left
// 0, so callers can OR the result straight onto an alpha.
uint32_t Rgb(int r, int g, int b) {
    return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

// In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4. The
// bound of 1e9 keeps the cast defined and lets callers double the result within 32 bits.
int32_t RoundParam(double p) {
    if (!std::isfinite(p)) return 0;
    return static_cast<int32_t>(std::clamp(std::nearbyint(p), -1e9, 1e9));
}

// A copy of the picture to read from while the filter writes into it; (x, y) outside repeats the edge.
class TSource {
public:
    // Width and height must be above 0, or the clamp and the remainder below have no valid range;
    // ApplyFilter checks this before it builds a source.
    explicit TSource(const TPixelView& view)
        : pixels_(view.Pixels, view.Pixels + size_t(view.Width) * size_t(view.Height)),
          width_(view.Width),
          height_(view.Height) {}
    // Coordinates are 64-bit because callers add offsets of up to 1e9 to them.
    uint32_t At(int64_t x, int64_t y) const {
        x = std::clamp<int64_t>(x, 0, width_ - 1);
        y = std::clamp<int64_t>(y, 0, height_ - 1);
        return pixels_[size_t(y) * size_t(width_) + size_t(x)];
    }
    uint32_t Wrapped(int64_t x, int64_t y) const {
        // The remainder keeps the sign of x, so a negative one needs a width added: in a picture
        // 10 wide, x = -1 stays -1 here and becomes column 9.
        x %= width_;
        y %= height_;
        return At(x < 0 ? x + width_ : x, y < 0 ? y + height_ : y);
    }

private:
    std::vector<uint32_t> pixels_;
    int64_t width_, height_;
};

// Sums of the three colour channels.
struct TSum {
    // 64 bits, because a mosaic block may cover a whole picture: about 8.4 million white pixels
    // already fill a signed 32-bit sum.
    int64_t r = 0, g = 0, b = 0;
    void Add(uint32_t p, int64_t weight = 1) {
        r += Channel(p, 16) * weight;
        g += Channel(p, 8) * weight;
        b += Channel(p, 0) * weight;
    }
    uint32_t Mean(int64_t n) const {
        // Adding n / 2 turns the truncating division into rounding for these sums, which are not
        // negative: 14 over 4 pixels is (14 + 2) / 4 = 4. n must not be 0.
        return Rgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    }
};

uint32_t Box3(const TSource& s, int x, int y) {
    TSum sum;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum.Add(s.At(x + dx, y + dy));
    // The divisor is 9 even at the border, since At repeats edge pixels instead of skipping them;
    // a corner pixel counts itself four times.
    return sum.Mean(9);
}

// c + k (n c - neighbours) / 16 for the 4 or the 8 neighbours.
uint32_t Sharpened(const TSource& s, int x, int y, int32_t k, bool eight) {
    const uint32_t c = s.At(x, y);
    TSum around;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // Leaves out the centre, and the diagonals too unless eight is set, so n ends as 4 or
            // 8.
            if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
            around.Add(s.At(x + dx, y + dy));
            ++n;
        }
    }
    auto one = [&](int shift, int64_t sum) {
        // With c = 100, four neighbours summing to 360 and k = 4 this is 100 + 4 * (400 - 360) /
        // 16 = 110. In a flat area the difference is 0 and the pixel keeps its colour.
        const double v = Channel(c, shift) + double(k) * (double(n) * Channel(c, shift) - double(sum)) / 16.0;
        return int(Clamp8(v));
    };
    return Rgb(one(16, around.r), one(8, around.g), one(0, around.b));
}

// Rows read from `amplitude` x wave(2 pi y / length + phase) columns to the left, wrapping.
template <class TWave>
bool Wave(TPixelView v, double amplitude, double length, double phaseDegrees, TWave wave) {
    // Checked before the first write, so a refused wave leaves the picture untouched. A length of
    // 0 would divide by zero below; a negative one is accepted.
    if (!std::isfinite(amplitude) || !std::isfinite(length) || !std::isfinite(phaseDegrees) || length == 0)
        return false;
    const TSource s(v);
    for (int y = 0; y < v.Height; ++y) {
        // One shift serves the whole row. With amplitude 10, length 40 and phase 0, the sine at
        // row 10 is 1, so column 12 reads column 2.
        const double shift = amplitude * wave(2 * std::numbers::pi * y / length + phaseDegrees * std::numbers::pi / 180);
        const int64_t dx = std::llround(std::clamp(shift, -1e9, 1e9));
        for (int x = 0; x < v.Width; ++x) {
            uint32_t& p = v.Pixels[size_t(y) * size_t(v.Width) + size_t(x)];
            p = (p & 0xFF000000u) | (s.Wrapped(x - dx, y) & 0xFFFFFFu);
        }
    }
    return true;
}

// How far a pixel lies from the nearest border (0 on the border itself).
int BorderDistance(const TPixelView& v, int x, int y) {
    return std::min({x, y, v.Width - 1 - x, v.Height - 1 - y});
}

// Where each pixel of a W x H lens of index n reads from: the index of its source pixel.
std::vector<uint32_t> LensMap(int width, int height, double n) {
    // a and b are the half-axes of the ellipse that fills the picture; c, the smaller one, is the
    // height of the lens at its centre.
    const double a = width / 2.0, b = height / 2.0, c = std::min(a, b);
    // Where a ray through the lens surface at height z above u lands, for one axis.
    auto refracted = [n](double u, double z) {
        // Snell's law on one axis: theta gives the direction of the surface normal, alpha the
        // angle of incidence and beta the refracted angle. For u = z = 10 and n = 1.5, alpha is 45
        // degrees, beta about 28.1, and the result about 6.97: the pixel reads nearer the centre,
        // which magnifies. With n = 1 the angles cancel and u comes back.
        const double theta = std::acos(u / std::sqrt(u * u + z * z));
        const double alpha = std::numbers::pi / 2 - theta;
        const double beta = std::asin(std::sin(alpha) / n);
        return u - std::tan(std::numbers::pi / 2 - theta - beta) * z;
    };
    std::vector<uint32_t> map(size_t(width) * size_t(height));
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const size_t at = size_t(j) * size_t(width) + size_t(i);
            map[at] = uint32_t(at);
            // Measured from the lens centre to the pixel's centre, with dy pointing up although
            // rows count down.
            const double dx = i - a + 0.5, dy = -(j - b) - 0.5;
            // This test also keeps the square root below above zero, so z is positive and
            // refracted never divides by zero at the centre.
            if (b * b - b * b * dx * dx / (a * a) <= dy * dy) continue;  // outside the ellipse: stays
            const double z = std::sqrt((1 - dx * dx / (a * a) - dy * dy / (b * b)) * c * c);
            // The minus sign turns dy back into a row. With n = 1 the ray lands at i + 0.5, which
            // truncates to column i, so small rounding errors do no harm.
            const double column = std::trunc(refracted(dx, z) + a), row = std::trunc(-refracted(dy, z) + b);
            // Clamped while still a double, because casting a negative value to an unsigned type
            // is undefined.
            const auto sx = static_cast<uint32_t>(std::clamp(column, 0.0, double(width - 1)));
            const auto sy = static_cast<uint32_t>(std::clamp(row, 0.0, double(height - 1)));
            map[at] = sy * uint32_t(width) + sx;
        }
    }
    return map;
}

void Lens(TPixelView v, double n) {
    // An n below 1 could push the argument of asin past 1. Replacing NaN also matters for the
    // cache, as NaN never equals itself and would rebuild the map on each call.
    n = std::isfinite(n) ? std::max(n, 1.0) : 1.0;
    // A shape that renders every frame asks for the same lens again: its map is kept (per thread).
    struct TLensCache {
        int width = 0, height = 0;
        double n = 0;
        std::vector<uint32_t> map;
    };
    thread_local TLensCache cache;
    // The map holds positions and no colours, so another picture of the same size can reuse it.
    // Only the last lens is kept: alternating between two sizes or indices rebuilds it each time.
    if (cache.map.empty() || cache.width != v.Width || cache.height != v.Height || cache.n != n) {
        cache.map = LensMap(v.Width, v.Height, n);
        cache.width = v.Width;
        cache.height = v.Height;
        cache.n = n;
    }
    // The map may point at pixels the loop has already overwritten, so colours are read from a
    // copy.
    const std::vector<uint32_t> source(v.Pixels, v.Pixels + cache.map.size());
    for (size_t i = 0; i < cache.map.size(); ++i)
        v.Pixels[i] = (source[i] & 0xFF000000u) | (source[cache.map[i]] & 0xFFFFFFu);
}

// Runs `colour(x, y)` for every pixel, keeping the alpha.
template <class TColour>
void Each(TPixelView v, TColour colour) {
    // Pixels are visited row by row, left to right, and overwritten at once. A `colour` that looks
    // at neighbours must read them from a TSource; the noise filter's draws follow this order.
    for (int y = 0; y < v.Height; ++y) {
        for (int x = 0; x < v.Width; ++x) {
            uint32_t& p = v.Pixels[size_t(y) * size_t(v.Width) + size_t(x)];
            p = (p & 0xFF000000u) | (colour(x, y, p) & 0xFFFFFFu);
        }
    }
}

}  // namespace

bool ApplyFilter(TZPFilterType filter, TPixelView v, double p1, double p2, double p3, TRandom& random) {
    if (!v.Pixels || v.Width <= 0 || v.Height <= 0) return false;
    switch (filter) {
        case TZPFilterType::flWave:
            return Wave(v, p1, p2, p3, [](double t) { return std::sin(t); });
        case TZPFilterType::flSquareWave:
            return Wave(v, p1, p2, p3, [](double t) {
                // A sine of exactly 0 leaves the row in place, as in row 0 with phase 0; other
                // rows move by the full amplitude.
                const double w = std::sin(t);
                return w > 0 ? 1.0 : w < 0 ? -1.0 : 0.0;
            });
        case TZPFilterType::flSharpen:
        case TZPFilterType::flSharpenMore: {
            const TSource s(v);
            const int32_t k = RoundParam(p1);
            const bool eight = filter == TZPFilterType::flSharpenMore;
            Each(v, [&](int x, int y, uint32_t) { return Sharpened(s, x, y, k, eight); });
            return true;
        }
        case TZPFilterType::flSoft: {
            const TSource s(v);
            Each(v, [&](int x, int y, uint32_t) { return Box3(s, x, y); });
            return true;
        }
        case TZPFilterType::flShift: {
            const TSource s(v);
            const int64_t dx = RoundParam(p1), dy = RoundParam(p2);
            // Subtracting moves the picture forward: with dx = 3, column 3 takes column 0.
            // Negative parameters move it left or up.
            Each(v, [&](int x, int y, uint32_t) { return s.Wrapped(x - dx, y - dy); });
            return true;
        }
        case TZPFilterType::flMosaic: {
            // A block size of 0 would keep the loops from advancing.
            const int bw = std::max(1, RoundParam(p1)), bh = std::max(1, RoundParam(p2));
            for (int top = 0; top < v.Height; top += bh) {
                for (int left = 0; left < v.Width; left += bw) {
                    // Blocks at the right and bottom are cut short, and the mean divides by their
                    // real size: 10 columns in blocks of 4 end with one 2 wide.
                    const int right = std::min(v.Width, left + bw), bottom = std::min(v.Height, top + bh);
                    // No copy is needed, since blocks do not overlap and each is summed before it
                    // is written.
                    TSum sum;
                    for (int y = top; y < bottom; ++y)
                        for (int x = left; x < right; ++x) sum.Add(v.Pixels[size_t(y) * size_t(v.Width) + size_t(x)]);
                    const uint32_t mean = sum.Mean(int64_t(right - left) * (bottom - top));
                    for (int y = top; y < bottom; ++y) {
                        for (int x = left; x < right; ++x) {
                            uint32_t& p = v.Pixels[size_t(y) * size_t(v.Width) + size_t(x)];
                            p = (p & 0xFF000000u) | mean;
                        }
                    }
                }
            }
            return true;
        }
        case TZPFilterType::flSplitBlur: {
            const TSource s(v);
            const int64_t d = RoundParam(p1);
            Each(v, [&](int x, int y, uint32_t) {
                TSum sum;
                sum.Add(s.At(x - d, y));
                sum.Add(s.At(x + d, y));
                sum.Add(s.At(x, y - d));
                sum.Add(s.At(x, y + d));
                return sum.Mean(4);
            });
            return true;
        }
        case TZPFilterType::flBlurEdges: {
            const TSource s(v);
            const int32_t frame = RoundParam(p1);
            Each(v, [&](int x, int y, uint32_t p) { return BorderDistance(v, x, y) < frame ? Box3(s, x, y) : p; });
            return true;
        }
        case TZPFilterType::flBleedEdges: {
            const TSource s(v);
            // With width 10 and a frame of 3, column 1 reads column 3 and column 8 reads column 6.
            // Columns and rows are decided separately, so a low, wide picture may use its middle
            // row but still clamp its columns.
            const int32_t frame = std::max(0, RoundParam(p1));
            Each(v, [&](int x, int y, uint32_t p) {
                if (BorderDistance(v, x, y) >= frame) return p;
                // The nearest pixel of the inside; a picture that is all frame keeps its middle pixel.
                const int sx = v.Width > 2 * frame ? std::clamp(x, frame, v.Width - 1 - frame) : v.Width / 2;
                const int sy = v.Height > 2 * frame ? std::clamp(y, frame, v.Height - 1 - frame) : v.Height / 2;
                return s.At(sx, sy);
            });
            return true;
        }
        case TZPFilterType::flGrayscale:
            Each(v, [](int, int, uint32_t p) {
                // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and
                // pure red gives 76.
                const int grey = (299 * Channel(p, 16) + 587 * Channel(p, 8) + 114 * Channel(p, 0) + 500) / 1000;
                return uint32_t(grey) * 0x010101u;
            });
            return true;
        case TZPFilterType::flAddNoise: {
            const int32_t amount = std::clamp(RoundParam(p1), 0, 255);
            const bool mono = p2 != 0;
            auto draw = [&] { return random.Next(2 * amount + 1) - amount; };
            Each(v, [&](int, int, uint32_t p) {
                // Declarators run in order, so red, green and blue draw in that order. Mono takes
                // one number per pixel instead of three, which changes how far the shared
                // generator advances.
                const int r = draw(), g = mono ? r : draw(), b = mono ? r : draw();
                return Rgb(Channel(p, 16) + r, Channel(p, 8) + g, Channel(p, 0) + b);
            });
            return true;
        }
        case TZPFilterType::flContrast: {
            const double c[3] = {double(RoundParam(p1)), double(RoundParam(p2)), double(RoundParam(p3))};
            auto one = [](int value, double percent) {
                // 128 is the fixed point: at 50 percent a value of 100 becomes 128 - 28 * 1.5 =
                // 86. At -100 every value becomes 128, and below that the channel inverts.
                return int(Clamp8(128 + (value - 128) * (100 + percent) / 100));
            };
            Each(v, [&](int, int, uint32_t p) {
                return Rgb(one(Channel(p, 16), c[0]), one(Channel(p, 8), c[1]), one(Channel(p, 0), c[2]));
            });
            return true;
        }
        case TZPFilterType::flGamma: {
            const double g[3] = {double(RoundParam(p1)), double(RoundParam(p2)), double(RoundParam(p3))};
            // Worked out once per channel value, so pow does not run for each pixel. The exponents
            // are already whole numbers: 1.8 acts as 2, which lifts 64 to 128.
            uint8_t table[3][256];
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 256; ++i)
                    table[k][i] = g[k] > 0 ? Clamp8(255 * std::pow(i / 255.0, 1 / g[k])) : uint8_t(i);
            Each(v, [&](int, int, uint32_t p) {
                return Rgb(table[0][Channel(p, 16)], table[1][Channel(p, 8)], table[2][Channel(p, 0)]);
            });
            return true;
        }
        case TZPFilterType::flLens:
            Lens(v, p1);
            return true;
        default:
            return true;
    }
}

}  // namespace zp

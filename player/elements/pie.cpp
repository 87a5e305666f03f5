// SPDX-License-Identifier: MIT
#include "player/elements/pie.h"

#include "player/elements/picture_draw.h"

#include <cmath>
#include <numbers>

namespace zp {

namespace {

// The direction from the centre, 0 up and growing clockwise (y grows downward), in [0, 2 pi).
double Direction(double dx, double dy) {
    // Swapping the arguments and negating dy turns atan2's usual angle into this one: (1, 0), to
    // the right, gives a quarter turn.
    const double a = std::atan2(dx, -dy);
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

}  // namespace

// Tests each pixel's centre against the ellipse, then its angle back from the start radial against
// the sweep. Start 0 and end 270 on 100 x 100 give the points (50, 0) and (0, 50) and a sweep of a
// quarter turn, the upper left. A width or height of 0 or less returns no pixels.
std::vector<uint32_t> PaintPie(int width, int height, double start, double end) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const double cx = width / 2.0, cy = height / 2.0;
    auto point = [&](double degrees, double& x, double& y) {
        const double a = degrees * kDegree;
        x = std::nearbyint(cx * (std::sin(a) + 1));
        y = std::nearbyint(cy * (1 - std::cos(a)));
    };
    double x1, y1, x2, y2;
    point(start, x1, y1);
    point(end, x2, y2);
    const bool whole = x1 == x2 && y1 == y2;
    const double from = Direction(x1 - cx, y1 - cy);
    const double twoPi = 2 * std::numbers::pi;
    // Counter-clockwise from `from` is a falling direction: the sweep covers from - sweep .. from.
    double sweep = std::fmod(from - Direction(x2 - cx, y2 - cy), twoPi);
    // fmod keeps the sign of its first operand, so a negative difference needs one full turn
    // added.
    if (sweep < 0) sweep += twoPi;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if ((dx * dx) / (cx * cx) + (dy * dy) / (cy * cy) > 1) continue;
            if (!whole) {
                double back = std::fmod(from - Direction(dx, dy), twoPi);
                if (back < 0) back += twoPi;
                if (back > sweep) continue;
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0xFFFFFFFF;
        }
    }
    return pixels;
}

}  // namespace zp

// SPDX-License-Identifier: MIT
#include "player/scene/convert.h"

#include <cmath>
#include <limits>

namespace zp {

namespace {

int32_t Clamp32(double r) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(r)) return 0;
    // The ends are handled before the cast for the same reason: 3e9 gives 2147483647.
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int32_t RoundHalfEven32(double v) {
    // nearbyint follows the default rounding mode, which rounds halves to even.
    return Clamp32(std::nearbyint(v));
}

int32_t RoundHalfAway32(double v) {
    // 2.5 gives 3 and -2.5 gives -3.
    return Clamp32(std::round(v));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace zp

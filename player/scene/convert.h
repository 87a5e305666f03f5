// SPDX-License-Identifier: MIT
// Small conversions the element classes share.
#pragma once

#include <cstdint>
#include <string_view>

namespace zp {

// The low 32 bits of a wider result, as 32-bit integer arithmetic gives them.
inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The nearest 32-bit integer, halves to the even neighbour; values beyond the range give its end, NaN 0.
int32_t RoundHalfEven32(double v);
// The nearest 32-bit integer, halves away from zero; values beyond the range give its end, NaN 0.
int32_t RoundHalfAway32(double v);

// Equality without regard to ASCII letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace zp

// SPDX-License-Identifier: MIT
#include "player/scene/byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zp {
namespace {

TEST(Extended, RoundTripsDoublesAndMatchesTheX87Layout) {
    const double cases[] = {0.0,
                            -0.0,
                            1.5,
                            -2.75,
                            1e300,
                            -1e-300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min() / 3,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (double v : cases) {
        const auto bytes = DoubleToExtended(v);
        const double back = ExtendedToDouble(bytes);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
        // Where long double is the x87 format, the compiler's own conversion gives the same bytes.
        if constexpr (std::numeric_limits<long double>::digits == 64) {
            const long double x = v;
            EXPECT_EQ(std::memcmp(bytes.data(), &x, 10), 0) << v;
        }
    }
    EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")))));
}

TEST(Extended, ValuesBeyondDoubleRoundOrOverflow) {
    // 1 + 2^-60 has more precision than a double: it rounds to 1.
    std::array<uint8_t, 10> oneAndABit{0x08, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(ExtendedToDouble(oneAndABit), 1.0);
    // 2^16000 is far beyond the range of double.
    std::array<uint8_t, 10> huge{0, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x7E};
    EXPECT_EQ(ExtendedToDouble(huge), std::numeric_limits<double>::infinity());
}

TEST(Reader, ReadsThatDoNotFitFailAndStayPut) {
    TZPWriter w;
    w.Int32(7);
    w.Int32(100);  // a string length beyond the data
    w.Bytes("abc");
    TZPReader r(w.Data());
    int32_t v;
    ASSERT_TRUE(r.ReadInt32(v));
    std::string s;
    EXPECT_FALSE(r.ReadString(s));
    EXPECT_EQ(r.Position(), 4u);
    TZPWriter negative;
    negative.Int32(-1);
    TZPReader n(negative.Data());
    EXPECT_FALSE(n.ReadString(s));
    // A sub-reader never reaches beyond its own end.
    TZPReader sub = r.Sub(5);
    EXPECT_TRUE(sub.ReadInt32(v));
    EXPECT_FALSE(sub.ReadInt32(v));
    EXPECT_EQ(sub.Remaining(), 1u);
    EXPECT_TRUE(r.Sub(100).AtEnd());
}

}  // namespace
}  // namespace zp

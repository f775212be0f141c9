/*
 * Checks the locale-independent number parsers and formatters: what each accepts or refuses, how
 * fixed formatting rounds, and where a double-to-int64 truncation gives up.
 */
#include "base/numeric_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvane {
namespace {

TEST(NumericTextTest, ParsesAndFormatsWithoutLocale)
{
    EXPECT_EQ(parseDecimal("12.5"), 12.5);
    EXPECT_EQ(parseDecimal("+1e3"), 1000.0);
    EXPECT_EQ(parseDecimal("-.5"), -0.5);
    // Each is refused: empty text, a lone or doubled sign, the special values, hex, surrounding
    // text or spaces, and an exponent past the double range.
    for (const char* bad : {"", "+", "inf", "nan", "0x10", "1.5x", " 1", "+-1", "1e999"}) {
        EXPECT_FALSE(parseDecimal(bad)) << bad;
    }
    EXPECT_EQ(parseInt64("-42"), -42);
    EXPECT_EQ(parseInt64("+7"), 7);
    EXPECT_FALSE(parseInt64("A1234"));
    EXPECT_FALSE(parseInt64("99999999999999999999"));
    // An exact half goes to the even neighbour (2.5 gives 2), and a negative value that rounds to
    // zero keeps its sign.
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(3.45, 1), "3.5"); // 3.45 is stored above the half
    EXPECT_EQ(formatFixed(-0.2, 0), "-0");
    EXPECT_EQ(truncateToInt64(-1.9), -1);
    EXPECT_FALSE(truncateToInt64(9.3e18));
    EXPECT_FALSE(truncateToInt64(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace
} // namespace zelvane

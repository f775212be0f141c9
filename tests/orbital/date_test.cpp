/*
 * Checks that utcMidnight and utcFields convert dates both ways, that Date keeps nanoseconds and
 * clamps out-of-range intervals, and that Clock can pin Date::now.
 */
#include <gtest/gtest.h>

#include "orbital/date.h"

using namespace zelvane;

TEST(DateTest, CalendarFieldsRoundTripAcrossEras)
{
    struct Case {
        std::int64_t y, m, d;
    };
    // The cases include leap days in 2000, the non-leap century years 1900 and 2100, and dates
    // before the epoch.
    const Case cases[] = {{1970, 1, 1}, {2000, 2, 29}, {2024, 12, 31}, {1900, 3, 1}, {1957, 10, 4}, {2100, 2, 28}};
    for (const auto& c : cases) {
        const auto midnight = utcMidnight(c.y, c.m, c.d);
        ASSERT_TRUE(midnight);
        const auto f = utcFields(*midnight);
        EXPECT_EQ(f.year, c.y);
        EXPECT_EQ(f.month, c.m);
        EXPECT_EQ(f.day, c.d);
        EXPECT_EQ(f.hour, 0);
    }
    // Day numbers past a month's end run on into later months and years.
    EXPECT_EQ(utcMidnight(2024, 1, 32), utcMidnight(2024, 2, 1));
    EXPECT_EQ(utcMidnight(2024, 1, 367), utcMidnight(2025, 1, 1));
    // Day 0 is the day before the first, so it falls back into the previous year.
    EXPECT_EQ(utcMidnight(2024, 1, 0), utcMidnight(2023, 12, 31));
}

TEST(DateTest, KeepsNanosecondsAndSaturates)
{
    const auto d = Date::fromNanosecondsSince1970(1'700'000'000'123'456'789LL);
    const auto f = utcFields(d);
    EXPECT_EQ(f.nanosecond, 123'456'789);
    EXPECT_EQ(f.year, 2023);
    // 1.5 is exact in binary, so the interval can be compared for equality.
    EXPECT_EQ(d.addingTimeInterval(1.5).timeIntervalSince(d), 1.5);
    // NaN leaves the date unchanged, a huge interval saturates instead of wrapping, and an
    // infinite seconds value gives no Date.
    EXPECT_EQ(d.addingTimeInterval(std::numeric_limits<double>::quiet_NaN()), d);
    EXPECT_GT(d.addingTimeInterval(1e300), d);
    EXPECT_FALSE(Date::fromSecondsSince1970(std::numeric_limits<double>::infinity()));
    // One nanosecond before the epoch floors into 1969 with a nanosecond field of 999999999, not a
    // negative remainder.
    const auto before = utcFields(Date::fromNanosecondsSince1970(-1));
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.nanosecond, 999'999'999);
}

TEST(DateTest, FixedClock)
{
    const auto d = Date::fromNanosecondsSince1970(42);
    Clock::setFixed(d);
    EXPECT_EQ(Date::now(), d);
    // The fixed clock is static state, so it is cleared before the test ends.
    Clock::clearFixed();
    EXPECT_GT(Date::now(), d);
}

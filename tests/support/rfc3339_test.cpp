#include "support/rfc3339.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolvarium {
namespace {

using namespace std::chrono;

SystemTime at(long long secs, long long nanos) { return SystemTime(seconds(secs) + nanoseconds(nanos)); }

struct Formatted {
    long long nanos;
    const char* text;
};

class Rfc3339Format : public ::testing::TestWithParam<Formatted> {};

TEST_P(Rfc3339Format, UsesTheFewestFractionDigitsThatAreExact) {
    // 2026-12-15T19:30:05 UTC
    EXPECT_EQ(format_rfc3339_utc(at(1797363005, GetParam().nanos)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Fractions, Rfc3339Format,
                         ::testing::Values(Formatted{0, "2026-12-15T19:30:05+00:00"},
                                           Formatted{120'000'000, "2026-12-15T19:30:05.120+00:00"},
                                           Formatted{1'000, "2026-12-15T19:30:05.000001+00:00"},
                                           Formatted{123'456'000, "2026-12-15T19:30:05.123456+00:00"},
                                           Formatted{1, "2026-12-15T19:30:05.000000001+00:00"},
                                           Formatted{999'999'999, "2026-12-15T19:30:05.999999999+00:00"}));

TEST(Rfc3339, ParsesWhatItFormatsAndOffsets) {
    const auto t = at(1797363005, 123'456'000);
    EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t)), t);
    EXPECT_EQ(parse_rfc3339("2026-12-15T20:30:05.123456+01:00"), t);
    EXPECT_EQ(parse_rfc3339("2026-12-15T19:30:05.123456Z"), t);
}

TEST(Rfc3339, ATimeWithoutOffsetIsNotValid) {
    EXPECT_FALSE(parse_rfc3339("2026-12-15 19:30:05"));
    EXPECT_FALSE(parse_rfc3339("2026-12-15T19:30:05"));
    EXPECT_FALSE(parse_rfc3339("2026-02-30T19:30:05Z"));
    EXPECT_FALSE(parse_rfc3339(""));
}

TEST(Rfc3339, InstantsOutsideTheHeldRangeAreNotValid) {
    const auto max = SystemTime(nanoseconds(std::numeric_limits<long long>::max()));
    const auto min = SystemTime(nanoseconds(std::numeric_limits<long long>::min()));
    EXPECT_EQ(parse_rfc3339("2262-04-11T23:47:16.854775807Z"), max);
    EXPECT_EQ(parse_rfc3339("1677-09-21T00:12:43.145224192Z"), min);
    const char* outside[] = {
        "2262-04-11T23:47:16.854775808Z", "1677-09-21T00:12:43.145224191Z", "2262-04-11T23:47:16.854775807-00:01",
        "9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z", "3000-01-01T00:00:00+00:00",
    };
    for (const char* text : outside) EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
}

TEST(Rfc3339, SqliteText) { EXPECT_EQ(format_sqlite_utc(at(1797363005, 5)), "2026-12-15 19:30:05"); }

}  // namespace
}  // namespace tolvarium

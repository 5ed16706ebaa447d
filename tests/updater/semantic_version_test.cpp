/*
 * Checks version parsing and comparison together: text goes through parse_semver, which yields
 * either a comparable value or nothing. Ordering is tested between neighbours of a sorted list,
 * refusal with near misses.
 */
#include "platform/updater/semantic_version.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

TEST(SemVer, OrdersByPrecedence) {
    // Each is lower than the next (the order of the semantic-versioning rules' own example).
    const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                                "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                                                "1.0.6", "1.0.10", "1.1.0", "2.0.0"};
    // Comparing neighbours is enough for a transitive order. Numbers compare as numbers, so beta.2
    // is below beta.11 and 1.0.6 below 1.0.10.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto lower = parse_semver(ascending[i]), higher = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    }
    // Build metadata and one leading "v" don't affect equality.
    EXPECT_EQ(*parse_semver("1.0.7+build.5"), *parse_semver("1.0.7"));
    EXPECT_EQ(*parse_semver("v1.0.7"), *parse_semver("1.0.7"));
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
    // Leading zeros, empty parts, spaces and slashes are refused.
    for (const char* bad : {"", "1", "1.0", "1.0.6.1", "01.0.6", "1.0.x", "1..6", "1.0.6 ", "-1.0.6", "1.0.6-",
                            "1.0.6-a..b", "1.0.6-01", "1.0.6+", "1.0.6/../x", "vv1.0.6", "1.0.6-a/b"}) {
        EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace tolvarium

#pragma once
// Semantic versions ("1.0.7", "2.0.0-beta.1+build.5") and their precedence, as the update feed
// names them.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

struct SemVer {
    unsigned long major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after "-"; empty for a release

    // Precedence: numbers first, then a release above any of its pre-releases, then the
    // pre-release identifiers one by one (numeric ones numerically and below alphanumeric ones).
    // Build metadata never counts.
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Parses MAJOR.MINOR.PATCH with optional "-pre" and "+build"; one leading "v" is allowed.
// Leading zeros in numbers are refused.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace tolvarium

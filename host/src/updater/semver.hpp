#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velora::updater {

// A semantic version (semver.org 2.0.0). Build metadata is checked for form
// and then dropped: it plays no part in ordering.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // empty for a release
};

// The version when `text` is exactly one, with nothing around it (no "v",
// no spaces); none otherwise.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: a pre-release comes before its release.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace velora::updater

/*
 * Parses and orders semantic versions. parse_semver splits off build metadata after the first '+',
 * then a pre-release after the first '-' in what remains, and checks both with valid_identifiers.
 * It requires the rest to be exactly three core numbers. Build metadata is validated but never
 * stored. compare orders by major, minor and patch as numbers, then by pre-release identifiers
 * through compare_identifier.
 */
#include "updater/semver.hpp"

#include <charconv>

namespace velora::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> core_number(std::string_view s) {
    // "0" passes but "007" does not. A value beyond 64 bits, such as 18446744073709551616, makes
    // from_chars report out of range, so it gives none.
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        // Empty pieces are kept: "1..2" gives {"1", "", "2"} and "" gives {""}. valid_identifiers
        // and the three-part core check then reject them.
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
    for (std::string_view id : split_dots(s)) {
        if (id.empty()) return false;
        for (char c : id)
            if (!is_identifier_char(c)) return false;
        // Only pre-release identifiers pass true here, so "01" is rejected there but accepted in
        // build metadata; "0a" passes either way, because it is not all digits.
        if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    }
    return true;
}

// Numeric identifiers carry no leading zero, so a longer one is larger and
// equal lengths compare as text; this holds beyond 64 bits too.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = all_digits(a);
    const bool nb = all_digits(b);
    if (na && nb) {
        // For example, "10" against "9": the lengths are 2 and 1, so "10" is greater without
        // converting either one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one, so "1" comes before "alpha".
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    std::string_view rest = text;
    std::string_view build;
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        // Build identifiers may have leading zeros, so the flag is false.
        if (!valid_identifiers(build, false)) return std::nullopt;
    }
    std::string_view pre;
    bool has_pre = false;
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre = true;
        if (!valid_identifiers(pre, true)) return std::nullopt;
    }
    const auto core = split_dots(rest);
    if (core.size() != 3) return std::nullopt;
    SemVer v;
    const auto major = core_number(core[0]);
    const auto minor = core_number(core[1]);
    const auto patch = core_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (has_pre)
        for (std::string_view id : split_dots(pre)) v.pre_release.emplace_back(id);
    return v;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any pre-release of the same core, so 1.0.0 comes after 1.0.0-rc.1.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    // When all shared identifiers are equal, the longer list wins: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace velora::updater

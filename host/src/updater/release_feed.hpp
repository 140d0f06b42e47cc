#pragma once
#include "updater/semver.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velora::updater {

// The feed entries this program reads under `platforms`, in order of choice.
inline constexpr std::array<std::string_view, 2> k_platform_keys = {"linux-x86_64-app", "linux-x86_64"};

// Where this program's package is and the base64 minisign signature of it.
struct PackageRef {
    std::string url;
    std::string signature;
};

enum class FeedFault {
    not_json,              // not exactly one well-formed JSON value
    not_object,            // the value is not an object
    bad_version,           // `version` missing, repeated or not a string
    version_not_semver,    // `version` is not a semantic version
    bad_notes,             // `notes` present but not a string
    bad_pub_date,          // `pub_date` present but not a string
    bad_platforms,         // `platforms` present but not an object
    no_platform_entry,     // `platforms` has neither of this program's entries
    bad_platform_entry,    // the chosen entry lacks a string `url` or `signature`
    bad_top_level_package, // no `platforms`, and no string `url` and `signature` beside `version`
};

std::string_view to_string(FeedFault fault);

struct Release {
    std::string version;  // as the feed writes it
    SemVer semver;
    std::string notes;    // "" when the feed has none
    std::optional<std::string> pub_date;
    // This program's package, or why the feed names none. Only a release
    // that is offered needs one, so its absence is not a fault by itself.
    std::variant<PackageRef, FeedFault> package;
};

// Reads the feed's body. A JSON null counts as an absent optional key.
std::variant<Release, FeedFault> read_release_feed(std::string_view body);

// True when `release` is offered to a program running `running`.
bool is_newer(const SemVer& release, const SemVer& running);

}  // namespace velora::updater

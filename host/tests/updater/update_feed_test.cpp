/*
 * Exercises read_release_feed, which returns either a Release or a FeedFault for the whole feed.
 * Inside a Release the package is itself a PackageRef or a FeedFault, so a valid feed can still
 * offer nothing for this system. For the package, a "linux-x86_64-app" entry comes before
 * "linux-x86_64", and a platforms object, even an empty one, comes before a top-level url and
 * signature. A repeated key is a fault instead of a choice between values, and every fault kind
 * has a non-empty text.
 */
#include "updater/release_feed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using velora::updater::FeedFault;
using velora::updater::PackageRef;
using velora::updater::read_release_feed;
using velora::updater::Release;

namespace {

// Null when the feed was refused, so each test can ASSERT_NE before reading fields.
const Release* release_of(const std::variant<Release, FeedFault>& r) { return std::get_if<Release>(&r); }

// Only the linux-x86_64 entry is taken from the platforms, and its signature is kept as the text
// given.
TEST(UpdateFeed, ReadsAFullFeed) {
    const auto r = read_release_feed(R"({
        "version": "1.0.30",
        "notes": "Remediere ghid TV",
        "pub_date": "2024-05-01T10:00:00Z",
        "platforms": {
            "darwin-x86_64": {"url": "https://u.test/mac.tar.gz", "signature": "mac"},
            "linux-x86_64": {"url": "https://u.test/linux.tar.gz", "signature": "c2ln"}
        }
    })");
    const Release* release = release_of(r);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->version, "1.0.30");
    EXPECT_EQ(release->notes, "Remediere ghid TV");
    EXPECT_EQ(release->pub_date, "2024-05-01T10:00:00Z");
    const auto* package = std::get_if<PackageRef>(&release->package);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->url, "https://u.test/linux.tar.gz");
    EXPECT_EQ(package->signature, "c2ln");
}

// A broken app entry yields bad_platform_entry and never falls back to the plain one, while a null
// app entry counts as absent. Key case matters, an empty platforms object hides the top-level
// package, and a repeated app entry is refused.
TEST(UpdateFeed, ChoosesThisProgramsPackage) {
    struct Row {
        const char* label;
        const char* feed;
        const char* url;  // nullptr: no package
        // Read only when url is null; {} is left in place in the other rows.
        FeedFault fault;
    };
    const Row rows[] = {
        {"app entry wins", R"({"version":"1.0.30","platforms":{
            "linux-x86_64":{"url":"https://u.test/plain","signature":"s"},
            "linux-x86_64-app":{"url":"https://u.test/app","signature":"s"}}})",
         "https://u.test/app", {}},
        {"plain entry without the app entry", R"({"version":"1.0.30","platforms":{
            "linux-x86_64":{"url":"https://u.test/plain","signature":"s"}}})",
         "https://u.test/plain", {}},
        {"a broken app entry is not replaced by the plain one", R"({"version":"1.0.30","platforms":{
            "linux-x86_64-app":{"url":"https://u.test/app"},
            "linux-x86_64":{"url":"https://u.test/plain","signature":"s"}}})",
         nullptr, FeedFault::bad_platform_entry},
        {"null app entry counts as absent", R"({"version":"1.0.30","platforms":{
            "linux-x86_64-app":null,
            "linux-x86_64":{"url":"https://u.test/plain","signature":"s"}}})",
         "https://u.test/plain", {}},
        {"other systems only", R"({"version":"1.0.30","platforms":{
            "darwin-x86_64":{"url":"https://u.test/mac","signature":"s"}}})",
         nullptr, FeedFault::no_platform_entry},
        {"key case matters", R"({"version":"1.0.30","platforms":{
            "Linux-x86_64":{"url":"https://u.test/x","signature":"s"}}})",
         nullptr, FeedFault::no_platform_entry},
        {"top-level package", R"({"version":"1.0.30","url":"https://u.test/top","signature":"s"})",
         "https://u.test/top", {}},
        {"platforms win over top-level", R"({"version":"1.0.30","url":"https://u.test/top","signature":"s",
            "platforms":{}})",
         nullptr, FeedFault::no_platform_entry},
        {"top-level without signature", R"({"version":"1.0.30","url":"https://u.test/top"})", nullptr,
         FeedFault::bad_top_level_package},
        {"entry url not a string", R"({"version":"1.0.30","platforms":{
            "linux-x86_64":{"url":5,"signature":"s"}}})",
         nullptr, FeedFault::bad_platform_entry},
        {"entry not an object", R"({"version":"1.0.30","platforms":{"linux-x86_64":"https://u.test/x"}})", nullptr,
         FeedFault::bad_platform_entry},
        {"repeated app entry", R"({"version":"1.0.30","platforms":{
            "linux-x86_64-app":{"url":"https://u.test/a","signature":"s"},
            "linux-x86_64-app":{"url":"https://u.test/b","signature":"s"}}})",
         nullptr, FeedFault::bad_platform_entry},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto read = read_release_feed(r.feed);
        const Release* release = release_of(read);
        // Every row reads as a Release, because a bad or missing package is recorded as a fault
        // inside it and does not refuse the feed.
        ASSERT_NE(release, nullptr);
        if (r.url) {
            const auto* package = std::get_if<PackageRef>(&release->package);
            ASSERT_NE(package, nullptr);
            EXPECT_EQ(package->url, r.url);
        } else {
            const auto* fault = std::get_if<FeedFault>(&release->package);
            ASSERT_NE(fault, nullptr);
            EXPECT_EQ(*fault, r.fault);
        }
    }
}

// Notes that are missing or null read as "", and line breaks and non-ASCII text are kept. pub_date
// is present only when given as a string, and even "x" counts, so its content is not checked.
TEST(UpdateFeed, OptionalKeysMayBeMissingOrNull) {
    struct Row {
        const char* feed;
        const char* notes;
        bool has_pub_date;
    };
    const Row rows[] = {
        {R"({"version":"1.0.30","url":"https://u.test/p","signature":"s"})", "", false},
        {R"({"version":"1.0.30","notes":null,"pub_date":null,"url":"https://u.test/p","signature":"s"})", "", false},
        {R"({"version":"1.0.30","notes":"","pub_date":"x","url":"https://u.test/p","signature":"s"})", "", true},
        {R"({"version":"1.0.30","notes":"Funcții noi\nși remedieri","url":"https://u.test/p","signature":"s"})",
         "Funcții noi\nși remedieri", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.feed);
        const auto read = read_release_feed(r.feed);
        const Release* release = release_of(read);
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(release->notes, r.notes);
        EXPECT_EQ(release->pub_date.has_value(), r.has_pub_date);
    }
}

// Anything that is not exactly one JSON value gives not_json: trailing text, a byte order mark and
// HTML alike. A JSON value that is not an object gives not_object. The version must be one string
// in semver form, so a "v" prefix fails.
TEST(UpdateFeed, RefusesMalformedFeeds) {
    struct Row {
        const char* feed;
        FeedFault fault;
    };
    const Row rows[] = {
        {"", FeedFault::not_json},
        {"{", FeedFault::not_json},
        {R"({"version":"1.0.30"} trailing)", FeedFault::not_json},
        {"<html>Not Found</html>", FeedFault::not_json},
        {"\xEF\xBB\xBF{\"version\":\"1.0.30\"}", FeedFault::not_json},  // byte order mark
        {R"(["1.0.30"])", FeedFault::not_object},
        {"null", FeedFault::not_object},
        {R"({})", FeedFault::bad_version},
        {R"({"version":null})", FeedFault::bad_version},
        {R"({"version":1.3})", FeedFault::bad_version},
        {R"({"version":"1.0.30","version":"9.0.0"})", FeedFault::bad_version},  // which one?
        {R"({"version":"v1.0.30"})", FeedFault::version_not_semver},
        {R"({"version":"latest"})", FeedFault::version_not_semver},
        {R"({"version":"1.0.30","notes":["a"]})", FeedFault::bad_notes},
        {R"({"version":"1.0.30","notes":"a","notes":"b"})", FeedFault::bad_notes},
        {R"({"version":"1.0.30","pub_date":20240501})", FeedFault::bad_pub_date},
        {R"({"version":"1.0.30","platforms":[]})", FeedFault::bad_platforms},
        {R"({"version":"1.0.30","platforms":"linux"})", FeedFault::bad_platforms},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.feed);
        const auto read = read_release_feed(r.feed);
        const auto* fault = std::get_if<FeedFault>(&read);
        ASSERT_NE(fault, nullptr);
        EXPECT_EQ(*fault, r.fault);
        // to_string is called unqualified on a FeedFault, so argument-dependent lookup finds it.
        EXPECT_FALSE(to_string(*fault).empty());
    }
}

TEST(UpdateFeed, AnOlderReleaseNeedsNoPackageForThisProgram) {
    // A feed that only serves other systems is still a valid answer; it is
    // a fault only once its release would be offered.
    const auto read = read_release_feed(R"({"version":"1.0.29","platforms":{}})");
    const Release* release = release_of(read);
    ASSERT_NE(release, nullptr);
    // Only the kind of package is checked here: a fault, not a PackageRef.
    EXPECT_TRUE(std::holds_alternative<FeedFault>(release->package));
}

}  // namespace

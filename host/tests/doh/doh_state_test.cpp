/*
 * Tests the DoH provider setting from parsing to use. parse_doh_state is driven by a table of JSON
 * texts, and the file tests point XDG_CONFIG_HOME at a scratch directory so that reads and writes
 * stay inside it. The last tests check that set_doh_provider empties the shared DOH_CACHE, and how
 * ids map into DOH_PROVIDERS.
 */
#include "base/settings_file.hpp"
#include "doh/doh_provider.hpp"
#include "doh/doh_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

using velora::parse_doh_state;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;

namespace {

// One parser case: the input text and the id it must yield, or -1 when parse_doh_state must return
// no value.
struct Row {
    const char* text;
    int provider;  // -1: rejected, which start-up reads as provider 1
};

// An id is accepted only as a plain integer literal from 0 to 255. 18446744073709551617 is 2^64 +
// 1, which would wrap to 1 in 64-bit unsigned arithmetic, so it must be refused rather than read
// as provider 1.
const Row k_rows[] = {
    // accepted
    {R"({"provider":0})", 0},
    {R"({"provider":3})", 3},
    {R"({"provider":9})", 9},      // no record; stored as given, acts as off
    {R"({"provider":255})", 255},  // just inside
    {R"({"provider":2,"extra":[1,{"y":null}]})", 2},
    {R"({"extra":"x","provider":4})", 4},
    {"[4]", 4},
    {" \t\r\n{\"provider\":2} \n", 2},
    // rejected numbers
    {R"({"provider":256})", -1},  // just outside
    {R"({"provider":300})", -1},
    {R"({"provider":-1})", -1},
    {R"({"provider":-0})", -1},
    {R"({"provider":2.0})", -1},
    {R"({"provider":2e0})", -1},
    {R"({"provider":02})", -1},
    {R"({"provider":18446744073709551617})", -1},
    {R"({"provider":"2"})", -1},
    {R"({"provider":null})", -1},
    {R"({"provider":true})", -1},
    // rejected shapes
    {"", -1},
    {"{}", -1},
    {R"({"provider":2,"provider":3})", -1},
    {R"({"Provider":2})", -1},
    {"[]", -1},
    {"[4,1]", -1},
    {"4", -1},
    {"null", -1},
    {R"({"provider":2}x)", -1},
    {R"({"provider":2}{})", -1},
    {"\xEF\xBB\xBF{\"provider\":2}", -1},  // byte order mark
    {R"({"provider":2,})", -1},
    {R"({"provider":2,"x":"\ud800"})", -1},  // lone surrogate in a skipped value
    {"{\"provider\":2,\"x\":\"\xC3\x28\"}", -1},  // invalid UTF-8
    {"{\"provider\":2,\"x\":\"a\tb\"}", -1},      // raw control character in a string
};

// ASSERT_TRUE ends the test at the first row that should parse but does not, so s is never
// dereferenced while empty.
TEST(DohState, ReadsOnlyWellFormedProviderIds) {
    for (const auto& r : k_rows) {
        SCOPED_TRACE(r.text);
        const auto s = parse_doh_state(r.text);
        // In the rejected shapes, a repeated or differently cased key, trailing bytes, a trailing
        // comma and a malformed string fail the whole text, even inside a value that is otherwise
        // skipped.
        if (r.provider < 0) {
            EXPECT_FALSE(s.has_value());
        } else {
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(s->provider, r.provider);
        }
    }
}

// The deep arrays sit in a value the parser skips, so only a nesting limit can refuse them. The
// 100-deep case shows that limit lies above 100.
TEST(DohState, DeepNestingIsRejectedWithoutExhaustingTheStack) {
    const std::string deep = R"({"provider":1,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(parse_doh_state(deep).has_value());
    const std::string fine = R"({"provider":1,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(parse_doh_state(fine).has_value());
}

// A directory at the file's path makes opening it fail whatever the permissions. Like a missing
// file, that falls back to 1.
TEST(DohStateFile, MissingOrUnreadableFileGivesProviderOneAndCreatesNothing) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(velora::read_doh_provider_setting(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.velora.player" / "doh.json"));
    // A directory in the file's place: unreadable even to root.
    std::filesystem::create_directories(dir.path() / "com.velora.player" / "doh.json");
    EXPECT_EQ(velora::read_doh_provider_setting(), 1);
}

// The config path does not exist yet, so the write must create every missing parent. The final
// count of one entry shows that no temporary file remains.
TEST(DohStateFile, WritesExactlyTheCompactObjectAndReadsItBack) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", (dir.path() / "not" / "yet").string());
    ASSERT_TRUE(velora::write_doh_provider_setting(3));
    const auto file = dir.path() / "not" / "yet" / "com.velora.player" / "doh.json";
    EXPECT_EQ(velora::read_whole_file(file), std::optional<std::string>(R"({"provider":3})"));
    EXPECT_EQ(velora::read_doh_provider_setting(), 3);
    ASSERT_TRUE(velora::write_doh_provider_setting(0));
    EXPECT_EQ(velora::read_doh_provider_setting(), 0);
    // The temporary file of the replacement never stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// The temporary name is the target plus .tmp- and the process id. A directory there blocks the
// write before the target is touched.
TEST(SettingsFile, FailedReplacementKeepsTheOldContent) {
    ScratchDir dir;
    const auto file = dir.path() / "doh.json";
    ASSERT_TRUE(velora::replace_file_atomically(file, R"({"provider":0})"));
    // A directory standing where the temporary file goes makes the write fail.
    std::filesystem::create_directory(file.string() + ".tmp-" + std::to_string(::getpid()));
    EXPECT_FALSE(velora::replace_file_atomically(file, R"({"provider":2})"));
    EXPECT_EQ(velora::read_whole_file(file), std::optional<std::string>(R"({"provider":0})"));
}

// An entry is inserted before each call, so an empty cache proves that the call cleared it. This
// holds even when the id repeats, or when it is 9, which has no table entry.
TEST(DohProvider, SettingAlwaysEmptiesTheCache) {
    for (std::uint8_t id : {std::uint8_t{1}, std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{9}}) {
        SCOPED_TRACE(static_cast<int>(id));
        velora::DOH_CACHE.insert("example.test", {{203, 0, 113, 10}}, std::chrono::seconds(300),
                                 std::chrono::steady_clock::now());
        ASSERT_EQ(velora::DOH_CACHE.size(), 1U);
        velora::set_doh_provider(id);
        EXPECT_EQ(velora::CURRENT_DOH_PROVIDER.load(), id);
        EXPECT_EQ(velora::DOH_CACHE.size(), 0U);
    }
}

// Each id is its position plus one, and lookups return pointers into the table itself.
TEST(DohProvider, TableHoldsFourProvidersInIdOrder) {
    const char* labels[] = {"Cloudflare", "Google", "AdGuard", "Quad9"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = velora::DOH_PROVIDERS[i];
        EXPECT_EQ(p.id, i + 1);
        EXPECT_EQ(p.label, labels[i]);
        EXPECT_TRUE(p.url.starts_with("https://"));
        EXPECT_TRUE(p.url.ends_with("/dns-query"));
        EXPECT_EQ(velora::find_doh_provider(p.id), &p);
    }
    EXPECT_EQ(velora::find_doh_provider(0), nullptr);
    EXPECT_EQ(velora::find_doh_provider(5), nullptr);
}

}  // namespace

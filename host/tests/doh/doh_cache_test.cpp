/*
 * Tests DohCache and doh_resolve. The cache keys a host lower-cased in A–Z only and stores its
 * addresses with an expiry of insert time plus TTL. It holds at most 256 entries; a full insertion
 * first purges expired entries or, if none has expired, all of them. doh_resolve checks the host
 * and the current provider, serves a live cache entry, or else sends one encoded A query through
 * the given transport and caches a good answer for the clamped smallest TTL. DOH_CACHE and
 * CURRENT_DOH_PROVIDER are process-wide, so tests reset them with set_doh_provider, which also
 * empties the cache.
 */
#include "doh/doh_message.hpp"
#include "doh/doh_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Addresses = std::vector<Ipv4Address>;
using TimePoint = std::chrono::steady_clock::time_point;

// All test times are offsets from this fixed origin, so no expiry check depends on the real clock.
const TimePoint k_t0 = TimePoint{} + 1000h;

// ---- The cache on its own ----

TEST(DohCache, ServesAnEntryUntilItExpires) {
    // Inserted at k_t0 with 60s, the entry expires at k_t0+60s: it is served at +59s and missed at
    // +60s.
    DohCache cache;
    cache.insert("example.com", {{1, 2, 3, 4}}, 60s, k_t0);
    EXPECT_EQ(cache.lookup("example.com", k_t0), (Addresses{{1, 2, 3, 4}}));
    EXPECT_EQ(cache.lookup("example.com", k_t0 + 59s), (Addresses{{1, 2, 3, 4}}));
    // Served only while the expiry lies strictly after now.
    EXPECT_EQ(cache.lookup("example.com", k_t0 + 60s), std::nullopt);
    EXPECT_EQ(cache.lookup("example.com", k_t0 + 61s), std::nullopt);
    // An expired entry stays until an insertion replaces or purges it.
    EXPECT_EQ(cache.size(), 1U);
    // A host that was never inserted also gives nullopt, so to a caller a miss and an expired
    // entry look alike.
    EXPECT_EQ(cache.lookup("other.example", k_t0), std::nullopt);
}

TEST(DohCache, KeysAreTheHostWithAsciiLettersLowerCased) {
    struct Row {
        const char* host;
        const char* key;
    };
    const Row rows[] = {
        {"Example.COM", "example.com"},
        {"example.com", "example.com"},
        {"\xC3\x84" "BC.de", "\xC3\x84" "bc.de"},  // only A-Z change
        {"[::1]", "[::1]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        // Only A–Z are lowered; non-ASCII bytes and bracket characters pass through unchanged.
        EXPECT_EQ(doh_cache_key(row.host), row.key);
    }

    DohCache cache;
    cache.insert("Example.COM", {{1, 1, 1, 1}}, 60s, k_t0);
    EXPECT_EQ(cache.lookup("example.com", k_t0), (Addresses{{1, 1, 1, 1}}));
    EXPECT_EQ(cache.lookup("EXAMPLE.com", k_t0), (Addresses{{1, 1, 1, 1}}));
    // The two hosts share a key after lower-casing, so this replaces the entry instead of adding a
    // second one.
    cache.insert("example.COM", {{2, 2, 2, 2}}, 60s, k_t0);
    EXPECT_EQ(cache.size(), 1U);
    EXPECT_EQ(cache.lookup("Example.com", k_t0), (Addresses{{2, 2, 2, 2}}));
}

TEST(DohCache, InsertionReplacesTheHostsEntryAndItsExpiry) {
    DohCache cache;
    cache.insert("example.com", {{1, 1, 1, 1}}, 3600s, k_t0);
    // The second expiry counts from its own insert time: k_t0+10s+60s = k_t0+70s. That is why +69s
    // hits and +70s misses; the earlier hour-long expiry is gone.
    cache.insert("example.com", {{2, 2, 2, 2}, {3, 3, 3, 3}}, 60s, k_t0 + 10s);
    EXPECT_EQ(cache.size(), 1U);
    EXPECT_EQ(cache.lookup("example.com", k_t0 + 69s), (Addresses{{2, 2, 2, 2}, {3, 3, 3, 3}}));
    EXPECT_EQ(cache.lookup("example.com", k_t0 + 70s), std::nullopt);
}

std::string host_number(std::size_t i) { return "h" + std::to_string(i) + ".example"; }

TEST(DohCache, HoldsAtMost256Entries) {
    DohCache cache;
    for (std::size_t i = 0; i < 255; ++i) cache.insert(host_number(i), {{1, 0, 0, 1}}, 60s, k_t0);
    // 255 entries, all expired by now: the 256th goes in without a purge.
    cache.insert("last.example", {{1, 0, 0, 2}}, 60s, k_t0 + 1h);
    // A size of 256 shows the limit can be reached, not exceeded, from 255 entries.
    EXPECT_EQ(cache.size(), 256U);
}

TEST(DohCache, FullCacheDropsExpiredEntriesFirst) {
    DohCache cache;
    for (std::size_t i = 0; i < 10; ++i) cache.insert(host_number(i), {{1, 0, 0, 1}}, 60s, k_t0);
    for (std::size_t i = 10; i < 256; ++i) cache.insert(host_number(i), {{1, 0, 0, 2}}, 3600s, k_t0);
    ASSERT_EQ(cache.size(), 256U);
    // At k_t0 + 60s the first ten expire ("now or earlier").
    cache.insert("new.example", {{9, 9, 9, 9}}, 60s, k_t0 + 60s);
    // 256 entries, minus the 10 expired, plus the 1 new one, gives 247; the live entries from h10
    // onward are kept.
    EXPECT_EQ(cache.size(), 256U - 10U + 1U);
    EXPECT_EQ(cache.lookup(host_number(10), k_t0 + 60s), (Addresses{{1, 0, 0, 2}}));
    EXPECT_EQ(cache.lookup("new.example", k_t0 + 60s), (Addresses{{9, 9, 9, 9}}));
}

TEST(DohCache, FullCacheOfLiveEntriesIsEmptiedBeforeTheInsertion) {
    DohCache cache;
    for (std::size_t i = 0; i < 256; ++i) cache.insert(host_number(i), {{1, 0, 0, 1}}, 60s, k_t0);
    // One second before the expiry nothing can go: everything goes.
    cache.insert("new.example", {{9, 9, 9, 9}}, 60s, k_t0 + 59s);
    EXPECT_EQ(cache.size(), 1U);
    EXPECT_EQ(cache.lookup("new.example", k_t0 + 59s), (Addresses{{9, 9, 9, 9}}));
    // Earlier entries are gone even though they had not expired yet.
    EXPECT_EQ(cache.lookup(host_number(0), k_t0 + 59s), std::nullopt);
}

TEST(DohCache, ProviderChangeEmptiesTheSharedCache) {
    // The repeated id 1 shows that selecting the provider already in force still empties the
    // cache; id 0 is accepted and stored as well.
    for (std::uint8_t id : {std::uint8_t{1}, std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(id));
        DOH_CACHE.insert("example.com", {{1, 2, 3, 4}}, 3600s, std::chrono::steady_clock::now());
        ASSERT_EQ(DOH_CACHE.size(), 1U);
        set_doh_provider(id);  // also when the id is the one in force
        EXPECT_EQ(DOH_CACHE.size(), 0U);
        EXPECT_EQ(CURRENT_DOH_PROVIDER.load(), id);
    }
    // Restores provider 1 so later tests start from the same global state.
    set_doh_provider(1);
}

// ---- The resolver over the cache, with a stand-in transport ----

// An A reply for `name`, one record per (ttl, address).
Bytes a_reply(std::string_view name, const std::vector<std::pair<std::uint32_t, Ipv4Address>>& records,
              std::uint8_t rcode = 0) {
    // Builds the header: ID 0, flag bytes with rcode OR'd into the second, one question, the
    // record count in a single byte (so at most 255 records), and zero authority and additional
    // counts.
    Bytes out = {0x00, 0x00, 0x81, static_cast<std::uint8_t>(0x80 | rcode), 0x00, 0x01, 0x00,
                 static_cast<std::uint8_t>(records.size()), 0x00, 0x00, 0x00, 0x00};
    const DohQuery q = encode_doh_query(name);
    // The question is copied from the encoded query after its 12-byte header, so its name, type
    // and class match what doh_resolve sends.
    out.insert(out.end(), q.bytes.begin() + 12, q.bytes.end());
    for (const auto& [ttl, addr] : records) {
        // Each record names its owner with the pointer 0xC00C, which points to offset 12 where the
        // question's name starts. Then come type 1, class 1, the TTL in big-endian order and an
        // RDLENGTH of 4.
        const Bytes rr = {0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01, static_cast<std::uint8_t>(ttl >> 24),
                          static_cast<std::uint8_t>(ttl >> 16), static_cast<std::uint8_t>(ttl >> 8),
                          static_cast<std::uint8_t>(ttl), 0x00, 0x04};
        out.insert(out.end(), rr.begin(), rr.end());
        out.insert(out.end(), addr.begin(), addr.end());
    }
    return out;
}

// Records every query and answers with a fixed reply; the clock is moved by hand.
class DohResolve : public ::testing::Test {
protected:
    // Setting provider 1 before and after each test also empties the shared cache, so no entry
    // leaks from one test into another.
    void SetUp() override { set_doh_provider(1); }
    void TearDown() override { set_doh_provider(1); }

    // The transport lambda records which provider was asked and the exact query bytes, then
    // returns whatever reply holds. The clock lambda returns now, so tests move time by assigning
    // to it.
    std::optional<Addresses> resolve(std::string_view host) {
        return doh_resolve(
            host,
            [this](const DohProvider& provider, std::span<const std::uint8_t> query) {
                providers.push_back(provider.id);
                queries.emplace_back(query.begin(), query.end());
                return reply;
            },
            [this] { return now; });
    }

    // nullopt here means a transport failure.
    std::optional<DohHttpReply> reply;
    std::vector<std::uint8_t> providers;
    std::vector<Bytes> queries;
    TimePoint now = k_t0;
};

TEST_F(DohResolve, AsksTheCurrentProviderOnceAndServesTheCacheForTheTtl) {
    set_doh_provider(2);
    // TTLs 30 and 7200: the smaller, raised to the one-minute floor.
    reply = DohHttpReply{200, a_reply("example.com", {{30, {93, 184, 215, 14}}, {7200, {93, 184, 215, 15}}})};
    const Addresses both = {{93, 184, 215, 14}, {93, 184, 215, 15}};

    // The mixed-case host is queried lower-cased, matching the key the cache uses.
    EXPECT_EQ(resolve("Example.COM"), both);
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(queries[0], encode_doh_query("example.com").bytes);
    EXPECT_EQ(providers, std::vector<std::uint8_t>{2});

    now = k_t0 + 59s;
    EXPECT_EQ(resolve("example.com"), both);
    EXPECT_EQ(queries.size(), 1U);

    // At exactly k_t0+60s the entry has expired, so a second query goes out.
    now = k_t0 + 60s;
    EXPECT_EQ(resolve("example.com"), both);
    EXPECT_EQ(queries.size(), 2U);
}

TEST_F(DohResolve, LongTtlIsCutToAnHour) {
    // A TTL of 86400 s is clamped to 3600 s, so the lookup at +3599s hits and the one at +3600s
    // asks again.
    reply = DohHttpReply{200, a_reply("example.com", {{86400, {1, 2, 3, 4}}})};
    ASSERT_TRUE(resolve("example.com"));
    now = k_t0 + 3599s;
    ASSERT_TRUE(resolve("example.com"));
    EXPECT_EQ(queries.size(), 1U);
    now = k_t0 + 3600s;
    ASSERT_TRUE(resolve("example.com"));
    EXPECT_EQ(queries.size(), 2U);
}

TEST_F(DohResolve, AnswersNoneWithoutAQuery) {
    reply = DohHttpReply{200, a_reply("example.com", {{300, {1, 2, 3, 4}}})};
    struct Row {
        const char* label;
        std::string host;
        std::uint8_t provider;
    };
    const Row rows[] = {
        {"empty host", "", 1},
        {"provider off", "example.com", 0},
        {"provider without a record", "example.com", 9},
        {"IPv4 literal", "127.0.0.1", 1},
        {"IPv6 literal", "::1", 1},
        {"documentation IPv6 literal", "2001:db8::1", 1},
        {"trailing dot", "example.com.", 1},
        {"leading dot", ".example.com", 1},
        {"empty label", "a..b", 1},
        {"64-byte label", std::string(64, 'a') + ".com", 1},
    };
    // Hosts that break the label rules, IP literals, and providers 0 and 9 all end before any
    // query is sent and before anything is cached.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        set_doh_provider(row.provider);
        EXPECT_EQ(resolve(row.host), std::nullopt);
        EXPECT_TRUE(queries.empty());
        EXPECT_EQ(DOH_CACHE.size(), 0U);
    }
}

// The bracketed form is not recognized as a literal, so it is encoded and sent; a reply with no A
// record then gives nullopt.
TEST_F(DohResolve, BracketedLiteralIsQueriedAsAName) {
    reply = DohHttpReply{200, a_reply("[::1]", {}, 0)};
    EXPECT_EQ(resolve("[::1]"), std::nullopt);
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(queries[0], encode_doh_query("[::1]").bytes);
}

TEST_F(DohResolve, ProviderOffSkipsTheCacheAndAnUnknownProviderStillReadsIt) {
    // Calling store directly bypasses set_doh_provider, so the cache entry survives the provider
    // change; provider 0 still answers nullopt without reading the cache.
    CURRENT_DOH_PROVIDER.store(0);
    DOH_CACHE.insert("example.com", {{5, 5, 5, 5}}, 60s, now);
    EXPECT_EQ(resolve("example.com"), std::nullopt);

    // Provider 9 has no provider record, yet it still serves a cache hit. On a miss it answers
    // nullopt and never queries.
    CURRENT_DOH_PROVIDER.store(9);
    EXPECT_EQ(resolve("example.com"), (Addresses{{5, 5, 5, 5}}));
    EXPECT_EQ(resolve("other.example"), std::nullopt);
    EXPECT_TRUE(queries.empty());
}

TEST_F(DohResolve, FailuresGiveNoneAndAreNotRemembered) {
    const Bytes good = a_reply("example.com", {{300, {1, 2, 3, 4}}});
    struct Row {
        const char* label;
        std::optional<DohHttpReply> reply;
    };
    const Row rows[] = {
        {"transport failure", std::nullopt},
        {"status 404", DohHttpReply{404, good}},
        {"status 199", DohHttpReply{199, good}},
        {"status 300", DohHttpReply{300, good}},
        {"reply of 11 bytes", DohHttpReply{200, Bytes(good.begin(), good.begin() + 11)}},
        {"RCODE 3", DohHttpReply{200, a_reply("example.com", {{300, {1, 2, 3, 4}}}, 3)}},
        {"no A record", DohHttpReply{200, a_reply("example.com", {})}},
    };
    // Statuses 199 and 300 test the accepted range from both sides. The 11-byte body is one byte
    // short of a DNS header.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        queries.clear();
        reply = row.reply;
        EXPECT_EQ(resolve("example.com"), std::nullopt);
        EXPECT_EQ(resolve("example.com"), std::nullopt);
        EXPECT_EQ(queries.size(), 2U);  // asked again: nothing was cached
        EXPECT_EQ(DOH_CACHE.size(), 0U);
    }
}

TEST_F(DohResolve, AnySuccessStatusIsAccepted) {
    for (std::uint16_t status : {std::uint16_t{200}, std::uint16_t{204}, std::uint16_t{299}}) {
        SCOPED_TRACE(status);
        // Resetting the provider each round empties the cache, so every status is really sent and
        // decoded rather than served from the previous round's entry.
        set_doh_provider(1);
        reply = DohHttpReply{status, a_reply("example.com", {{300, {1, 2, 3, 4}}})};
        EXPECT_EQ(resolve("example.com"), (Addresses{{1, 2, 3, 4}}));
    }
}

}  // namespace
}  // namespace velora

/*
 * Tests the DNS wire encoder and decoder used for DoH. encode_doh_query builds an A query with ID
 * 0. decode_doh_answer walks a reply's header, questions and answers and returns a DohCode, the A
 * addresses and the smallest of their TTLs. Expectations come from byte-exact queries, from
 * replies built with the Reply builder, and from a JSON corpus of published vectors read once from
 * the test corpus directory. Sweep tests cut valid answers at every byte to expose out-of-bounds
 * reads. skip_dns_name, the doh_cache_ttl clamp and the DohCode texts are covered as well.
 */
#include "doh/doh_message.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace velora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time. A trailing odd digit is dropped, and a non-hex pair makes
// std::stoul throw.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

const nlohmann::json& corpus_vectors() {
    // Parsed once per process into a static. The third argument to parse turns off exceptions, so
    // a missing or malformed file yields an empty array, which the corpus tests catch with their
    // ASSERT.
    static const nlohmann::json vectors = [] {
        std::ifstream in(velora::test::corpus_dir() / "dns" / "dns-wire-vectors.json");
        const auto doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object() || !doc.contains("vectors")) return nlohmann::json::array();
        return doc["vectors"];
    }();
    return vectors;
}

// Searches the vectors in order by id. An unknown id records a non-fatal failure and returns no
// bytes, so the caller's own checks then fail too.
Bytes corpus_hex(std::string_view id) {
    for (const auto& v : corpus_vectors())
        if (v["id"].get<std::string>() == id) return from_hex(v["hex"].get<std::string>());
    ADD_FAILURE() << "no corpus vector " << id;
    return {};
}

// A reply written field by field.
class Reply {
public:
    Reply& u8(std::uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    // Writes big-endian: u16 puts the high byte first and u32 the high half first, as the DNS wire
    // format requires.
    Reply& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
    Reply& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
    // Writes the 12-byte header: ID, flags, question count and answer count, then zero for the
    // authority and additional counts.
    Reply& header(std::uint16_t id, std::uint16_t flags, std::uint16_t qd, std::uint16_t an) {
        return u16(id).u16(flags).u16(qd).u16(an).u16(0).u16(0);
    }
    // Writes each dot-separated label as a length byte followed by its bytes, then a terminating
    // zero; "a.b" becomes 01 'a' 01 'b' 00. The loop runs while start <= size so that the label
    // after the last dot is also written.
    Reply& name(std::string_view dotted) {
        std::size_t start = 0;
        while (start <= dotted.size()) {
            // std::min turns npos into the end of the string for the last label.
            const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
            u8(static_cast<std::uint8_t>(dot - start));
            for (std::size_t i = start; i < dot; ++i) u8(static_cast<std::uint8_t>(dotted[i]));
            start = dot + 1;
        }
        return u8(0);
    }
    // Type 1 and class 1, the A query in class IN defined by the DNS standard.
    Reply& question(std::string_view dotted) { return name(dotted).u16(1).u16(1); }
    // Owner name as a pointer to the question's name at offset 12.
    Reply& record(std::uint16_t type, std::uint16_t cls, std::uint32_t ttl, const Bytes& rdata) {
        // 0xC00C is a compression pointer to offset 12, the first byte after the header, where the
        // question's name begins.
        u16(0xC00C).u16(type).u16(cls).u32(ttl).u16(static_cast<std::uint16_t>(rdata.size()));
        for (auto b : rdata) u8(b);
        return *this;
    }
    Reply& a(std::uint32_t ttl, Ipv4Address addr) { return record(1, 1, ttl, Bytes(addr.begin(), addr.end())); }
    [[nodiscard]] const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// ---- Query encoding ----

TEST(DohMessage, EncodesTheAQueryByteForByte) {
    // The 12-byte header, then length 7 and "example", length 3 and "com", the zero root byte, and
    // type 1 and class 1.
    const Bytes expected = {0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x07, 'e',  'x',  'a',  'm',  'p',  'l',  'e',  0x03, 'c',  'o',  'm',
                            0x00, 0x00, 0x01, 0x00, 0x01};
    const DohQuery query = encode_doh_query("example.com");
    EXPECT_EQ(query.code, DohCode::ok);
    EXPECT_EQ(query.bytes, expected);
}

// Worked size: 12 header bytes, 4 for type and class, and 2 more because each dot becomes a length
// byte and a leading length byte and a final zero are added. "a.b" therefore gives 3 + 18 = 21
// bytes.
TEST(DohMessage, QueryIsEighteenBytesLongerThanTheName) {
    const std::string label63(63, 'a');
    // Five 63-byte labels make a 319-character name. It is still encoded as ok, so only the
    // per-label limit is applied here.
    const std::string long_name = label63 + "." + label63 + "." + label63 + "." + label63 + "." + label63;
    for (const std::string& name : {std::string("a"), std::string("a.b"), label63, label63 + ".tv", long_name}) {
        SCOPED_TRACE(name);
        const DohQuery query = encode_doh_query(name);
        ASSERT_EQ(query.code, DohCode::ok);
        EXPECT_EQ(query.bytes.size(), name.size() + 18);
    }
}

TEST(DohMessage, RefusesEmptyAndOverlongLabels) {
    const std::string label63(63, 'z');
    const std::string label64(64, 'z');
    struct Row {
        std::string name;
        DohCode code;
    };
    const Row rows[] = {
        {label63 + ".host.name", DohCode::ok},  // just inside
        {label64 + ".host.name", DohCode::bad_label},
        {"host." + label64, DohCode::bad_label},
        {"", DohCode::bad_label},
        {".", DohCode::bad_label},
        {"example.com.", DohCode::bad_label},
        {".example.com", DohCode::bad_label},
        {"a..b", DohCode::bad_label},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DohQuery query = encode_doh_query(row.name);
        EXPECT_EQ(query.code, row.code);
        // A refused name yields no bytes at all, not a partial message.
        if (row.code != DohCode::ok) {
            EXPECT_TRUE(query.bytes.empty());
        }
    }
}

TEST(DohMessage, CopiesLabelBytesUnchanged) {
    // No IDN conversion and no character test: "ä" goes out as its UTF-8 bytes.
    const DohQuery query = encode_doh_query("\xC3\xA4.de");
    ASSERT_EQ(query.code, DohCode::ok);
    // Drops the 12-byte header and the final four bytes of type and class, leaving only the
    // encoded name.
    const Bytes qname(query.bytes.begin() + 12, query.bytes.end() - 4);
    EXPECT_EQ(qname, (Bytes{0x02, 0xC3, 0xA4, 0x02, 'd', 'e', 0x00}));
}

// ---- The shared corpus ----

TEST(DohMessage, QueryVectorsOfTheCorpus) {
    // Sets how each query vector is compared: unchanged, with the query type patched to A, with
    // the ID zeroed, or expected to be refused.
    enum class Rule { same, asks_a_only, sends_id_zero, bad_label };
    // Where a vector was made by another client the difference is this
    // system's: it always asks for A records and always sends ID 0.
    const std::map<std::string, Rule> rules = {
        {"curl-unit1650-req-0", Rule::same},
        {"curl-unit1650-req-1", Rule::asks_a_only},  // curl's AAAA query
        {"curl-unit1650-req-2", Rule::bad_label},
        {"cloudflare-wireformat-query", Rule::same},
        {"cloudflare-wireformat-curl-example-b64", Rule::sends_id_zero},  // the page's example uses ID 0xabcd
        {"rfc8484-4.1.1-get", Rule::same},
    };
    ASSERT_FALSE(corpus_vectors().empty()) << "corpus file missing or unreadable";
    // Every query vector must have a rule, so a vector added to the corpus without one makes the
    // test fail.
    for (const auto& v : corpus_vectors()) {
        if (v["direction"] != "query") continue;
        const std::string id = v["id"];
        SCOPED_TRACE(id);
        const auto rule = rules.find(id);
        if (rule == rules.end()) {
            ADD_FAILURE() << "no expectation for this vector";
            continue;
        }
        const DohQuery query = encode_doh_query(v["name"].get<std::string>());
        Bytes expected = from_hex(v["hex"].get<std::string>());
        switch (rule->second) {
        case Rule::bad_label:
            EXPECT_EQ(query.code, DohCode::bad_label);
            continue;
        // A query ends with four bytes of type and class, so size−3 is the low byte of the type,
        // and setting it to 1 asks for A. The ID occupies the first two bytes, which sends_id_zero
        // clears.
        case Rule::asks_a_only: expected[expected.size() - 3] = 0x01; break;
        case Rule::sends_id_zero: expected[0] = expected[1] = 0; break;
        case Rule::same: break;
        }
        EXPECT_EQ(query.code, DohCode::ok);
        EXPECT_EQ(query.bytes, expected);
    }
}

TEST(DohMessage, ResponseVectorsOfTheCorpus) {
    struct Expect {
        DohCode code;
        std::vector<Ipv4Address> addresses;
        std::uint32_t ttl;
    };
    // min_ttl is expected to be 0 in every row that takes no address.
    const std::map<std::string, Expect> expectations = {
        {"curl-unit1650-resp-0", {DohCode::too_small, {}, 0}},
        // curl refuses ID 1 first; the ID is not examined here (one HTTPS
        // exchange per query pairs the reply), and this header carries RCODE 1.
        {"curl-unit1650-resp-1", {DohCode::bad_rcode, {}, 0}},
        {"curl-unit1650-resp-2", {DohCode::bad_rcode, {}, 0}},
        {"curl-unit1650-resp-3", {DohCode::bad_name, {}, 0}},
        // The question's type and class are skipped unread, so the cut
        // shows when the answer's name would start past the end.
        {"curl-unit1650-resp-4", {DohCode::bad_name, {}, 0}},
        {"curl-unit1650-resp-5", {DohCode::bad_name, {}, 0}},
        {"curl-unit1650-resp-6", {DohCode::bad_name, {}, 0}},
        // curl reports the CNAME; an A lookup just has no address.
        {"curl-unit1650-resp-7", {DohCode::no_address, {}, 0}},
        {"curl-unit1650-resp-8", {DohCode::ok, {{127, 0, 0, 1}}, 55}},
        {"curl-unit1650-resp-9", {DohCode::no_address, {}, 0}},
        // curl follows the CNAME's pointer into a loop; CNAME data is never
        // read here, so there is nothing to loop on.
        {"curl-unit1650-resp-10", {DohCode::no_address, {}, 0}},
        {"curl-unit1650-resp-11", {DohCode::no_address, {}, 0}},
        {"curl-unit1650-resp-12", {DohCode::no_address, {}, 0}},
        {"curl-unit1650-full49-sweep", {DohCode::ok, {{127, 0, 0, 1}}, 55}},
        // ID 0x1234 and the AA bit: not examined. The TTL is taken as sent;
        // the cache clamps it later.
        {"cares-ParseAReplyOK", {DohCode::ok, {{2, 3, 4, 5}}, 16909060}},
        // ANCOUNT 2 with one answer present: the second name starts at the end.
        {"cares-ParseMalformedAReply-base", {DohCode::bad_name, {}, 0}},
        // Skipping RDLENGTH 180 lands past the end; the next name shows it.
        {"cares-ParseMalformedAReply-rdlen", {DohCode::bad_name, {}, 0}},
        {"cares-ParseMalformedAReply-trunc26", {DohCode::bad_name, {}, 0}},
        {"cares-ParseMalformedAReply-trunc42", {DohCode::out_of_range, {}, 0}},
        {"cloudflare-wireformat-response", {DohCode::ok, {{192, 0, 2, 1}}, 128}},
        {"rfc8484-4.2.2-response-aaaa", {DohCode::no_address, {}, 0}},
    };
    ASSERT_FALSE(corpus_vectors().empty()) << "corpus file missing or unreadable";
    for (const auto& v : corpus_vectors()) {
        if (v["direction"] != "response") continue;
        const std::string id = v["id"];
        SCOPED_TRACE(id);
        const auto expect = expectations.find(id);
        if (expect == expectations.end()) {
            ADD_FAILURE() << "no expectation for this vector";
            continue;
        }
        const Bytes reply = from_hex(v["hex"].get<std::string>());
        // Compares the decoded hex with the corpus's own length field, so a damaged hex string
        // fails here rather than showing up as a decoding difference.
        EXPECT_EQ(reply.size(), v["length"].get<std::size_t>());
        const DohAnswer answer = decode_doh_answer(reply);
        EXPECT_EQ(answer.code, expect->second.code) << to_string(answer.code);
        EXPECT_EQ(answer.addresses, expect->second.addresses);
        EXPECT_EQ(answer.min_ttl, expect->second.ttl);
    }
}

// ---- Sweeps ----

// Each prefix and suffix is copied into a buffer of its own size, so a read
// past it is a heap overflow under the sanitizer build.
void expect_every_cut_fails(const Bytes& full) {
    // Prefixes run from 0 to size−1 bytes, and suffixes drop 1 to size−1 leading bytes; none of
    // them may decode as ok.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(decode_doh_answer(prefix).code, DohCode::ok) << "prefix of " << n << " bytes";
    }
    for (std::size_t i = 1; i < full.size(); ++i) {
        const Bytes suffix(full.begin() + static_cast<std::ptrdiff_t>(i), full.end());
        EXPECT_NE(decode_doh_answer(suffix).code, DohCode::ok) << "suffix from byte " << i;
    }
}

TEST(DohMessage, EveryPrefixAndSuffixOfAValidAnswerFails) {
    for (const char* id : {"curl-unit1650-full49-sweep", "cloudflare-wireformat-response"}) {
        SCOPED_TRACE(id);
        const Bytes full = corpus_hex(id);
        ASSERT_EQ(decode_doh_answer(full).code, DohCode::ok);
        expect_every_cut_fails(full);
    }
}

TEST(DohMessage, ExactSizeBufferWorksAndOneByteLessFails) {
    const Bytes full = corpus_hex("curl-unit1650-full49-sweep");
    ASSERT_EQ(full.size(), 49U);
    const DohAnswer exact = decode_doh_answer(full);
    EXPECT_EQ(exact.code, DohCode::ok);
    EXPECT_EQ(exact.addresses, (std::vector<Ipv4Address>{{127, 0, 0, 1}}));

    const Bytes short_by_one(full.begin(), full.end() - 1);
    // One byte short gives out_of_range, the same code as the hand-written row whose A address is
    // cut after 3 bytes.
    EXPECT_EQ(decode_doh_answer(short_by_one).code, DohCode::out_of_range);

    // The missing byte lies right after the span in memory: it must not be read.
    const std::span<const std::uint8_t> view(full.data(), full.size() - 1);
    EXPECT_EQ(decode_doh_answer(view).code, DohCode::out_of_range);
}

// ---- Reading rules ----

TEST(DohMessage, DecodesHandWrittenReplies) {
    struct Row {
        const char* label;
        Bytes reply;
        DohCode code;
        std::vector<Ipv4Address> addresses;
        std::uint32_t ttl;
    };
    // CNAME data holding the label "www" and then a pointer back to the question's name; the
    // decoder takes no address from it.
    const Bytes cname_rdata = {3, 'w', 'w', 'w', 0xC0, 0x0C};
    // min_ttl is the smallest TTL among the A records taken: 30 in the first row, and 90 in the
    // second because the skipped RDLENGTH-5 record's 60 does not count. Only the low four flag
    // bits, the RCODE, decide the outcome: 0x7F80 and 0x81F0 have zero there and pass, while 3 and
    // 8 fail. The self-pointer sits at 29 = 12 + 13 name bytes + 4. QDCOUNT 65535 fails at the
    // first question's name, and ANCOUNT 65535 at the second answer's name.
    const Row rows[] = {
        {"CNAME, then A records with TTLs 30 and 7200",
         Reply().header(0, 0x8180, 1, 3).question("example.com").record(5, 1, 300, cname_rdata)
             .a(30, {1, 2, 3, 4}).a(7200, {5, 6, 7, 8}).bytes(),
         DohCode::ok, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 30},
        {"an A record with RDLENGTH 5 is skipped",
         Reply().header(0, 0x8180, 1, 2).question("example.com").record(1, 1, 60, {9, 9, 9, 9, 9})
             .a(90, {1, 1, 1, 1}).bytes(),
         DohCode::ok, {{1, 1, 1, 1}}, 90},
        {"an A record of class 3 is taken",
         Reply().header(0, 0x8180, 1, 1).question("example.com").record(1, 3, 70, {4, 3, 2, 1}).bytes(),
         DohCode::ok, {{4, 3, 2, 1}}, 70},
        {"only AAAA records",
         Reply().header(0, 0x8180, 1, 1).question("example.com").record(28, 1, 70, Bytes(16, 0x20)).bytes(),
         DohCode::no_address, {}, 0},
        {"ANCOUNT 0",
         Reply().header(0, 0x8180, 1, 0).question("example.com").bytes(),
         DohCode::no_address, {}, 0},
        {"ID, QR, opcode, TC, AA and RA are not examined",
         Reply().header(0xBEEF, 0x7F80, 1, 1).question("example.com").a(60, {8, 8, 4, 4}).bytes(),
         DohCode::ok, {{8, 8, 4, 4}}, 60},
        {"RCODE 3 (name error)",
         Reply().header(0, 0x8183, 1, 1).question("example.com").a(60, {8, 8, 4, 4}).bytes(),
         DohCode::bad_rcode, {}, 0},
        {"RCODE 8, only the field's high bit",
         Reply().header(0, 0x8188, 1, 1).question("example.com").a(60, {8, 8, 4, 4}).bytes(),
         DohCode::bad_rcode, {}, 0},
        {"Z, AD and CD beside RCODE 0",
         Reply().header(0, 0x81F0, 1, 1).question("example.com").a(60, {8, 8, 4, 4}).bytes(),
         DohCode::ok, {{8, 8, 4, 4}}, 60},
        {"no question",
         Reply().header(0, 0x8180, 0, 1).name("example.com").u16(1).u16(1).u32(60).u16(4).u32(0x01020304).bytes(),
         DohCode::ok, {{1, 2, 3, 4}}, 60},
        {"owner name written out in full",
         Reply().header(0, 0x8180, 1, 1).question("a.b").name("a.b").u16(1).u16(1).u32(61).u16(4).u32(0x05060708)
             .bytes(),
         DohCode::ok, {{5, 6, 7, 8}}, 61},
        {"trailing authority bytes are not read",
         Reply().header(0, 0x8180, 1, 1).question("example.com").a(60, {1, 2, 3, 4}).u8(0xFF).u8(0xFF).bytes(),
         DohCode::ok, {{1, 2, 3, 4}}, 60},
        // A skipped record's data is not read and so not bounds-tested: the
        // A address before it is whole and is answered.
        {"the last, skipped record's data runs past the end",
         Reply().header(0, 0x8180, 1, 2).question("example.com").a(60, {1, 2, 3, 4}).u16(0xC00C).u16(28).u16(1)
             .u32(60).u16(16).u8(0x20).bytes(),
         DohCode::ok, {{1, 2, 3, 4}}, 60},
        {"A address cut after 3 bytes",
         Reply().header(0, 0x8180, 1, 1).question("example.com").u16(0xC00C).u16(1).u16(1).u32(60).u16(4).u8(1)
             .u8(2).u8(3).bytes(),
         DohCode::out_of_range, {}, 0},
        {"owner name ends in a pointer whose second byte is missing",
         Reply().header(0, 0x8180, 1, 1).question("example.com").u8(0xC0).bytes(),
         DohCode::bad_name, {}, 0},
        {"owner name pointing at itself",
         Reply().header(0, 0x8180, 1, 1).question("example.com").u16(0xC000 | 29).u16(1).u16(1).u32(60).u16(4)
             .u32(0x0A0B0C0D).bytes(),
         DohCode::ok, {{10, 11, 12, 13}}, 60},
        {"a label length of 0x41 runs past the end",
         Reply().header(0, 0x8180, 1, 1).question("example.com").u8(0x41).u8('x').bytes(),
         DohCode::bad_name, {}, 0},
        {"QDCOUNT 65535 in a bare header",
         Reply().header(0, 0x8180, 0xFFFF, 0).bytes(),
         DohCode::bad_name, {}, 0},
        {"ANCOUNT 65535 with one record",
         Reply().header(0, 0x8180, 1, 0xFFFF).question("example.com").a(60, {1, 2, 3, 4}).bytes(),
         DohCode::bad_name, {}, 0},
    };
    // The code, the addresses and min_ttl are all compared, so an ok result must also carry
    // exactly the expected addresses.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const DohAnswer answer = decode_doh_answer(row.reply);
        EXPECT_EQ(answer.code, row.code) << to_string(answer.code);
        EXPECT_EQ(answer.addresses, row.addresses);
        EXPECT_EQ(answer.min_ttl, row.ttl);
    }
}

TEST(DohMessage, SkipsNamesWithoutFollowingPointers) {
    struct Row {
        const char* label;
        Bytes message;
        std::size_t pos;
        std::optional<std::size_t> next;
    };
    const Row rows[] = {
        {"root name", {0x00}, 0, 1},
        {"one label", {0x03, 'a', 'b', 'c', 0x00}, 0, 5},
        {"label then pointer", {0x01, 'a', 0xC0, 0x00}, 0, 4},
        {"pointer alone", {0xC0, 0x0C}, 0, 2},
        {"pointer to itself", {0xC0, 0x00}, 0, 2},
        {"pointer missing its second byte", {0xC0}, 0, std::nullopt},
        {"label running past the end", {0x03, 'a', 'b'}, 0, std::nullopt},
        {"no terminator", {0x01, 'a'}, 0, std::nullopt},
        {"empty message", {}, 0, std::nullopt},
        {"start past the end", {0x00}, 5, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // skip_dns_name returns the index just past the name. A pointer ends the name after two
        // bytes without being followed, which is why a pointer to itself still returns 2. Any read
        // past the end gives nullopt.
        EXPECT_EQ(skip_dns_name(row.message, row.pos), row.next);
    }
}

TEST(DohMessage, CacheTimeIsClampedToAMinuteAndAnHour) {
    struct Row {
        std::uint32_t ttl;
        std::int64_t seconds;
    };
    // The clamp range is [60, 3600]: smaller TTLs rise to 60 and larger ones fall to 3600,
    // including the uint32 maximum.
    const Row rows[] = {
        {0, 60},    {59, 60},     {60, 60},     {61, 61},
        {3599, 3599}, {3600, 3600}, {3601, 3600}, {86400, 3600},
        {std::numeric_limits<std::uint32_t>::max(), 3600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ttl);
        EXPECT_EQ(doh_cache_ttl(row.ttl).count(), row.seconds);
    }
}

TEST(DohMessage, EveryCodeHasItsOwnText) {
    std::set<std::string_view> texts;
    // Walks every enumerator from 0 through no_address; set::insert returns false on a duplicate,
    // so two codes sharing a text fail the test.
    for (int c = 0; c <= static_cast<int>(DohCode::no_address); ++c)
        EXPECT_TRUE(texts.insert(to_string(static_cast<DohCode>(c))).second) << c;
}

}  // namespace
}  // namespace velora

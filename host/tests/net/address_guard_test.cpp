/*
 * Pins down the guard's host classification with table-driven tests. One table of host texts and
 * their expected verdicts feeds two paths. It feeds the text path, classify_host and
 * is_internal_host. For rows that read as literals, it also feeds the address path, classify_ip
 * and is_internal_ip, so both paths must give the same result. Further tables check the numeric
 * IPv4 shorthand reader on its own, addresses built byte by byte as a resolver returns them, and
 * garbage that must fall back to a plain name. The allowed-host tests change a stored exemption
 * that persists between calls, and they clear it again before they finish.
 */
#include "net/address_guard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velora {
namespace {

using V = GuardVerdict;

// One expectation: a host text as a URL parser might hand it over, with the single verdict
// classify_host must return for it. Whether the host counts as internal is not stored here; it is
// derived from the verdict through is_denied.
struct HostRow {
    std::string host;
    // The exact verdict, not just allow or deny, so a row fails when a host is refused for the
    // wrong reason, such as deny_private in place of deny_loopback.
    V verdict;
};

// The host test as the fetch proxy and mpv_play see it. Each row checks the
// verdict and that is_internal_host agrees with it.
const std::vector<HostRow> k_host_rows = {
    // Names
    {"", V::deny_empty},
    {"[]", V::deny_empty},
    {"[[]]", V::deny_empty},
    {"localhost", V::deny_local_name},
    {"LocalHost", V::deny_local_name},
    {"[localhost]", V::deny_local_name},
    {"a.localhost", V::deny_local_name},
    {".local", V::deny_local_name},
    {"foo.local", V::deny_local_name},
    {"FOO.LOCAL", V::deny_local_name},
    {"local", V::allow_name},         // ".local" counts, "local" alone does not
    {"mylocalhost", V::allow_name},   // no dot before "localhost"
    {"localhost.", V::allow_name},    // trailing dot: its resolved addresses decide
    {"foo.local.", V::allow_name},
    {"example.com", V::allow_name},
    {"EXAMPLE.com", V::allow_name},

    // Loopback, dotted and in the numeric shorthands
    {"127.0.0.1", V::deny_loopback},
    {"127.255.255.255", V::deny_loopback},
    {"126.255.255.255", V::allow_public},
    {"128.0.0.0", V::allow_public},
    {"127.1", V::deny_loopback},
    {"127.0.1", V::deny_loopback},
    {"0x7f.1", V::deny_loopback},
    {"0X7F.0.0.1", V::deny_loopback},  // lower-cased before reading
    {"0x7f.0x0.0x0.0x1", V::deny_loopback},
    {"0177.0.0.1", V::deny_loopback},
    {"2130706433", V::deny_loopback},     // one part: the whole 32 bits
    {"017700000001", V::deny_loopback},   // the same number in octal
    {"0x7f000001", V::deny_loopback},
    {"127.0.65535", V::deny_loopback},    // three parts: the last is 16 bits
    {"127.0.0.1%eth0", V::deny_loopback}, // zone cut, then the literal

    // This network
    {"0", V::deny_this_network},
    {"0.0.0.0", V::deny_this_network},
    {"0.255.255.255", V::deny_this_network},
    {"1.0.0.0", V::allow_public},

    // Private
    {"10.0.0.0", V::deny_private},
    {"10.255.255.255", V::deny_private},
    {"9.255.255.255", V::allow_public},
    {"11.0.0.0", V::allow_public},
    {"10.0.0.1%eth0", V::deny_private},
    {"+10.1", V::deny_private},
    {"0x+a.1", V::deny_private},
    {"10.0xffffff", V::deny_private},
    {"172.16.0.0", V::deny_private},
    {"172.31.255.255", V::deny_private},
    {"172.15.255.255", V::allow_public},
    {"172.32.0.0", V::allow_public},
    {"192.168.0.0", V::deny_private},
    {"192.168.255.255", V::deny_private},
    {"192.167.255.255", V::allow_public},
    {"192.169.0.0", V::allow_public},

    // Shared address space (carrier-grade NAT)
    {"100.64.0.0", V::deny_shared},
    {"100.127.255.255", V::deny_shared},
    {"100.63.255.255", V::allow_public},
    {"100.128.0.0", V::allow_public},

    // Link-local, cloud metadata included
    {"169.254.0.0", V::deny_link_local},
    {"169.254.169.254", V::deny_link_local},
    {"169.254.255.255", V::deny_link_local},
    {"169.253.255.255", V::allow_public},
    {"169.255.0.0", V::allow_public},

    // Broadcast
    {"255.255.255.255", V::deny_broadcast},
    {"4294967295", V::deny_broadcast},

    // Multicast and the reserved block: never a panel or a stream, in any form
    {"223.255.255.255", V::allow_public},
    {"224.0.0.0", V::deny_multicast_v4},
    {"224.0.0.1", V::deny_multicast_v4},
    {"239.255.255.255", V::deny_multicast_v4},
    {"3758096385", V::deny_multicast_v4},    // 224.0.0.1 as one decimal number
    {"0xe0000001", V::deny_multicast_v4},    // in hexadecimal
    {"034000000001", V::deny_multicast_v4},  // in octal
    {"0xe0.0.0.1", V::deny_multicast_v4},
    {"0340.0.0.1", V::deny_multicast_v4},
    {"239.1", V::deny_multicast_v4},
    {"240.0.0.0", V::deny_reserved},
    {"240.0.0.1", V::deny_reserved},
    {"0xf0.1", V::deny_reserved},
    {"4026531840", V::deny_reserved},        // 240.0.0.0
    {"255.255.255.254", V::deny_reserved},
    {"4294967294", V::deny_reserved},

    // Benchmarking, IETF protocol and documentation ranges are public
    {"198.18.0.1", V::allow_public},
    {"192.0.0.1", V::allow_public},
    {"192.0.2.1", V::allow_public},
    {"198.51.100.10", V::allow_public},
    {"203.0.113.10", V::allow_public},
    {"8.8.8.8", V::allow_public},

    // Shorthands that read as no address: the resolver's answer decides
    {"010.0.0.1", V::allow_public},  // octal 010 is 8: 8.0.0.1
    {"1.2.3.4.5", V::allow_name},
    {"127.0.0.1.", V::allow_name},   // a fifth, empty part
    {"256.1", V::allow_name},
    {"1.2.3.256", V::allow_name},
    {"127.0.65536", V::allow_name},
    {"10.0x1000000", V::allow_name}, // two parts: the last must stay below 2^24
    {"4294967296", V::allow_name},   // one part: below 2^32
    {"18446744073709551616", V::allow_name},
    {"0x.1", V::allow_name},
    {"0x+.1", V::allow_name},
    {"0+.1", V::allow_name},
    {"++10.1", V::allow_name},
    {"08.0.0.1", V::allow_name},     // 8 is no octal digit
    {"1..1", V::allow_name},
    {".1", V::allow_name},
    {"-1", V::allow_name},
    {"10.-1", V::allow_name},
    {"12a", V::allow_name},

    // IPv6 loopback and unspecified, read as IPv4-compatible 0.0.0.x
    {"[::1]", V::deny_this_network},
    {"[::]", V::deny_this_network},
    {"::1", V::deny_this_network},
    {"::", V::deny_this_network},
    {"[[::1]]", V::deny_this_network},
    {"]::1[", V::deny_this_network},
    {"[::1", V::deny_this_network},
    {"::1%lo", V::deny_this_network},
    {"::0.0.0.5", V::deny_this_network},

    // The deprecated IPv4-compatible block ::/96: refused whatever it holds
    {"::8.8.8.8", V::deny_ipv4_compatible},
    {"::203.0.113.10", V::deny_ipv4_compatible},
    {"::0.1.0.0", V::deny_this_network},
    {"::127.0.0.1", V::deny_loopback},
    {"::224.0.0.1", V::deny_multicast_v4},
    {"::ffff:ffff", V::deny_broadcast},
    {"::1:0:0", V::allow_public},               // one bit above the block
    {"::1:203.0.113.10", V::allow_public},

    // IPv4-mapped
    {"[::ffff:10.0.0.1]", V::deny_private},
    {"::ffff:127.0.0.1", V::deny_loopback},
    {"::FFFF:7F00:1", V::deny_loopback},
    {"::ffff:169.254.169.254", V::deny_link_local},
    {"::ffff:0:0", V::deny_this_network},
    {"::ffff:8.8.8.8", V::allow_public},
    {"::ffff:224.0.0.1", V::deny_multicast_v4},
    {"::ffff:e000:1", V::deny_multicast_v4},
    {"[::ffff:240.0.0.1]", V::deny_reserved},
    {"::fffe:7f00:1", V::allow_public},  // neither mapped nor compatible
    {"::1:0:1", V::allow_public},

    // NAT64 and 6to4 reach the IPv4 address inside
    {"64:ff9b::e000:1", V::deny_multicast_v4},
    {"64:ff9b::239.1.2.3", V::deny_multicast_v4},
    {"64:ff9b:1::f000:1", V::deny_reserved},
    {"2002:e000:1::", V::deny_multicast_v4},
    {"2002:f000:1::1", V::deny_reserved},
    {"2002:dfff:ffff::", V::allow_public},       // 223.255.255.255
    {"64:ff9b::a00:1", V::deny_private},
    {"64:ff9b::7f00:1", V::deny_loopback},
    {"64:ff9b::a9fe:a9fe", V::deny_link_local},
    {"64:ff9b::cb00:710a", V::allow_public},     // 203.0.113.10
    {"64:ff9b:1::a00:1", V::deny_private},       // local-use prefix
    {"64:ff9b:2::a00:1", V::allow_public},       // just outside it
    {"2002:7f00:1::", V::deny_loopback},
    {"2002:c0a8:101::1", V::deny_private},
    {"2002:cb00:710a::", V::allow_public},

    // Teredo, 2001:0::/32: the server's IPv4 address in bits 32-63, the
    // client's in bits 96-127 with every bit inverted
    {"2001:0:4136:e378:8000:63bf:3fff:fdd2", V::allow_public},   // server 65.54.227.120, client 192.0.2.45
    {"2001:0:cb00:710a::3fff:fdd2", V::allow_public},            // server 203.0.113.10
    {"2001:0:4136:e378:8000:63bf:7f00:1", V::allow_public},      // client 128.255.255.254: read inverted
    {"2001:0:a00:1:8000:63bf:3fff:fdd2", V::deny_private},       // server 10.0.0.1
    {"2001:0:7f00:1:8000:63bf:3fff:fdd2", V::deny_loopback},     // server 127.0.0.1
    {"2001:0:4136:e378:8000:63bf:80ff:fffe", V::deny_loopback},  // client 127.0.0.1
    {"2001::4136:e378:8000:63bf:3f57:fefe", V::deny_private},    // client 192.168.1.1
    {"2001:0:4136:e378:8000:63bf:5601:5601", V::deny_link_local},  // client 169.254.169.254
    {"2001:0:4136:e378::ffff:ffff", V::deny_this_network},       // client 0.0.0.0
    {"2001:0:a00:1::80ff:fffe", V::deny_private},                // both: the server's reason
    {"2001:1:a00:1::80ff:fffe", V::allow_public},                // 2001:1::/32 is no Teredo
    {"2001:db8:a00:1::80ff:fffe", V::allow_public},              // documentation, no Teredo

    // IPv6 multicast, unique local, link-local and former site-local
    {"ff02::1", V::deny_multicast_v6},
    {"ff00::", V::deny_multicast_v6},
    {"FF0E::1", V::deny_multicast_v6},
    {"fc00::", V::deny_unique_local},
    {"fd00::1", V::deny_unique_local},
    {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V::deny_unique_local},
    {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V::allow_public},
    {"fe00::1", V::allow_public},
    {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V::allow_public},
    {"fe80::", V::deny_link_local_v6},
    {"fe80::1%en0", V::deny_link_local_v6},
    {"[FE80::1]", V::deny_link_local_v6},
    {"febf::1", V::deny_link_local_v6},
    {"fec0::1", V::deny_link_local_v6},
    {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V::deny_link_local_v6},

    // Public IPv6, documentation and discard-only included
    {"2001:db8::1", V::allow_public},
    {"[2001:db8::1]", V::allow_public},
    {"100::1", V::allow_public},
    {"2606:4700:4700::1111", V::allow_public},

    // IPv6-looking texts outside the standard forms
    {"::ffff:010.0.0.1", V::allow_name},
    {":::1", V::allow_name},
    {"1::2::3", V::allow_name},
    {"12345::1", V::allow_name},
    {"1:2:3:4:5:6:7", V::allow_name},
};

// EXPECT keeps the loop running past a failing row, so SCOPED_TRACE is what names the host in each
// failure message.
TEST(AddressGuard, ClassifiesHostTextsByFamily) {
    for (const auto& row : k_host_rows) {
        SCOPED_TRACE("host \"" + row.host + "\"");
        // The actual verdict is streamed through to_string so a mismatch shows readable verdict
        // names rather than bare enum numbers.
        EXPECT_EQ(classify_host(row.host), row.verdict) << to_string(classify_host(row.host));
        // is_internal_host must equal is_denied of the verdict. So allow_name and allow_public
        // count as not internal, and every deny verdict counts as internal.
        EXPECT_EQ(is_internal_host(row.host), is_denied(row.verdict));
    }
}

// Checks that the text path and the address path agree for every row that reads as an IP literal.
TEST(AddressGuard, IpTestAgreesWithTheHostTestOnLiterals) {
    for (const auto& row : k_host_rows) {
        // parse_ip_literal yields nothing for plain names and for the malformed shorthands. Those
        // rows have no address, so they are skipped.
        const auto ip = parse_ip_literal(row.host);
        if (!ip) continue;
        SCOPED_TRACE(row.host);
        // The address path must give the verdict that the text path gave for the same row. Take
        // "0x7f.1" and "[::1%lo"-style texts: brackets, zones and shorthand notation in the text
        // must not change the outcome once the address is extracted.
        EXPECT_EQ(classify_ip(*ip), row.verdict);
        EXPECT_EQ(is_internal_ip(*ip), is_denied(row.verdict));
    }
}

TEST(AddressGuard, JudgesResolvedAddressesDirectly) {
    struct Row {
        const char* label;
        IpAddress address;
        bool internal;
    };
    const Row rows[] = {
        {"10.1.2.3", Ipv4Address{10, 1, 2, 3}, true},
        {"203.0.113.10", Ipv4Address{203, 0, 113, 10}, false},
        {"::ffff:192.168.0.1", Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 0, 1}, true},
        {"2001:db8::10", Ipv6Address{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, false},
        {"239.255.255.250", Ipv4Address{239, 255, 255, 250}, true},
        {"250.1.2.3", Ipv4Address{250, 1, 2, 3}, true},
        {"192.0.2.1", Ipv4Address{192, 0, 2, 1}, false},
        {"::203.0.113.10", Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 203, 0, 113, 10}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(is_internal_ip(row.address), row.internal);
    }
}

// parse_ipv4_numeric accepts one to four parts. Each part is decimal, octal with a leading 0, or
// hex with 0x, and the last part fills all the bytes that remain. So "1.2.3" puts 3 into the low
// 16 bits, giving 1.2.0.3. And "1.0x10203" puts 0x10203 into the low 24 bits, giving 1.1.2.3.
TEST(AddressGuard, ReadsNumericShorthandsAsTheAddressTheyName) {
    struct Row {
        const char* text;
        // nullopt means the text is no numeric IPv4 address at all; there is no partial result.
        std::optional<Ipv4Address> address;
    };
    // A single + is read after the base prefix, as "0x+a.1", "+10.1" and "0+7" show. A second +, a
    // minus sign, an exponent or a leading blank refuses the text. Overflow is judged on the
    // value, not on the digit count: 23 hex digits that are mostly zeros still read as 1.
    const Row rows[] = {
        {"0x7f.1", Ipv4Address{127, 0, 0, 1}},
        {"2130706433", Ipv4Address{127, 0, 0, 1}},
        {"017700000001", Ipv4Address{127, 0, 0, 1}},
        {"010.0.0.1", Ipv4Address{8, 0, 0, 1}},
        {"1.2.3", Ipv4Address{1, 2, 0, 3}},
        {"1.0x10203", Ipv4Address{1, 1, 2, 3}},
        {"0x+a.1", Ipv4Address{10, 0, 0, 1}},
        {"+10.1", Ipv4Address{10, 0, 0, 1}},
        {"0+7", Ipv4Address{0, 0, 0, 7}},
        {"00", Ipv4Address{0, 0, 0, 0}},
        {"0x00000000000000000000001", Ipv4Address{0, 0, 0, 1}},  // many digits, small value
        {"4294967295", Ipv4Address{255, 255, 255, 255}},
        {"255.255.65535", Ipv4Address{255, 255, 255, 255}},
        {"255.16777215", Ipv4Address{255, 255, 255, 255}},
        // Refused
        {"4294967296", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.65536", std::nullopt},
        {"1.16777216", std::nullopt},
        {"18446744073709551615", std::nullopt},  // reads, but above 2^32
        {"18446744073709551616", std::nullopt},  // does not read: above 2^64 - 1
        {"0xffffffffffffffff0", std::nullopt},
        {"0x", std::nullopt},
        {"0x+", std::nullopt},
        {"0+", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"0++1", std::nullopt},
        {"0x++1", std::nullopt},
        {"-0", std::nullopt},
        {"0x1g", std::nullopt},
        {"09", std::nullopt},
        {"1e3", std::nullopt},
        {"0X7F", std::nullopt},  // callers lower-case first
        {" 1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"", std::nullopt},
    };
    // The parser is called on each text directly, with no lower-casing or trimming, so upper-case
    // and blank-prefixed rows test the raw reader.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_ipv4_numeric(row.text), row.address);
    }
}

// Extreme and malformed inputs must all come out as a plain name, never as an address or an
// internal host. These include 100000-character runs, lone zone markers, non-UTF-8 bytes and
// 5000-digit numbers.
TEST(AddressGuard, NonsenseIsNeverInternalAndNeverCrashes) {
    // The embedded-NUL entry is built with an explicit length of 14, so the std::string keeps the
    // bytes after the NUL. The whole text, not just the loopback literal before it, is then what
    // gets judged.
    const std::string inputs[] = {
        std::string(100000, '.'),
        std::string(100000, '1'),
        std::string(100000, ':'),
        std::string(100000, '[') + "x",
        std::string("127.0.0.1\0evil", 14),
        "%",
        "%%",
        "%::1",
        "\xff\xfe\xfd",
        "0x" + std::string(5000, 'f'),
        "0" + std::string(5000, '7'),
    };
    for (const auto& text : inputs) {
        // Only the first 20 characters go into the trace, so a failure does not print
        // 100000-character inputs.
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(classify_host(text), V::allow_name);
        EXPECT_FALSE(is_internal_host(text));
    }
}

// set::insert reports false on a repeat, so two verdicts sharing one text fail with the offending
// number. The loop covers every verdict only while deny_link_local_v6 is the highest value and the
// values run from 0 without gaps.
TEST(AddressGuard, EveryVerdictHasItsOwnText) {
    std::set<std::string_view> texts;
    for (int v = 0; v <= static_cast<int>(V::deny_link_local_v6); ++v)
        EXPECT_TRUE(texts.insert(to_string(static_cast<V>(v))).second) << v;
}

// normalize_allowed_host trims ASCII and Unicode white space from both ends, lower-cases only
// ASCII letters, and returns nullopt when nothing is left. Inner blanks, ports and trailing dots
// survive. The stored value read back by allowed_host must match it exactly.
TEST(AllowedHost, StoresTheTrimmedLowerCasedText) {
    struct Row {
        const char* label;
        std::string input;
        std::optional<std::string> stored;
    };
    const Row rows[] = {
        {"blanks and a line feed", "  Example.COM  \n", "example.com"},
        {"empty", "", std::nullopt},
        {"only blanks", "   ", std::nullopt},
        {"ASCII white space", "\t\n\v\f\r ", std::nullopt},
        {"no-break space and ideographic space", "\xC2\xA0" "Example.com\xE3\x80\x80", "example.com"},
        {"next line and ogham space", "\xC2\x85\xE1\x9A\x80x.tv", "x.tv"},
        {"hair space and narrow no-break space", "\xE2\x80\x8A" "a\xE2\x80\xAF", "a"},
        {"line and paragraph separators", "\xE2\x80\xA8" "a\xE2\x80\xA9\xE2\x81\x9F", "a"},
        {"zero width space is not white space", "\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},
        {"inner blanks stay", " a b ", "a b"},
        {"only ASCII letters change", "\xC3\x84" "BC.de", "\xC3\x84" "bc.de"},
        {"a port is kept", "Example.com:8080", "example.com:8080"},
        {"a trailing dot is kept", "Example.com.", "example.com."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(normalize_allowed_host(row.input), row.stored);
        // Storing a known value first proves that an input which normalizes to nothing clears the
        // previous exemption rather than leaving it in place.
        set_allowed_host("previous.example");
        set_allowed_host(row.input);
        EXPECT_EQ(allowed_host(), row.stored);
    }
    // Leaves no exemption behind, because AbsentHostClearsTheExemption expects to start without
    // one.
    set_allowed_host(std::nullopt);
}

TEST(AllowedHost, AbsentHostClearsTheExemption) {
    EXPECT_EQ(allowed_host(), std::nullopt);  // every run starts without one
    set_allowed_host("panel.example");
    EXPECT_EQ(allowed_host(), "panel.example");
    // nullopt removes the exemption entirely rather than storing an empty text.
    set_allowed_host(std::nullopt);
    EXPECT_EQ(allowed_host(), std::nullopt);
}

// classify_request_host returns allow_exempt only when the host equals the stored text after ASCII
// case folding. Any other host falls through to its ordinary verdict, including the address the
// name stands for, a subdomain, the same host without a stored port or dot, or another bracket
// form.
TEST(AllowedHost, ExemptsOnlyThatHostApartFromAsciiCase) {
    struct Row {
        const char* allowed;  // as the page sends it
        const char* host;     // as the URL parser gives it
        V verdict;
    };
    const Row rows[] = {
        {"localhost", "localhost", V::allow_exempt},
        {"localhost", "LOCALHOST", V::allow_exempt},
        {" LocalHost ", "localhost", V::allow_exempt},
        {"localhost", "127.0.0.1", V::deny_loopback},  // the text is exempt, not its address
        {"localhost", "a.localhost", V::deny_local_name},
        {"192.168.1.10", "192.168.1.10", V::allow_exempt},
        {"192.168.1.10", "192.168.1.11", V::deny_private},
        {"[::1]", "[::1]", V::allow_exempt},
        {"[::1]", "::1", V::deny_this_network},
        {"Panel.Example", "panel.example", V::allow_exempt},
        {"panel.example:8080", "panel.example", V::allow_name},  // a stored port matches no host
        {"nas.local.", "nas.local", V::deny_local_name},
        {"\xC3\x84" "BC.local", "\xC3\xA4" "bc.local", V::deny_local_name},  // only A-Z fold
        {"\xC3\x84" "BC.local", "\xC3\x84" "BC.LOCAL", V::allow_exempt},
        {"", "localhost", V::deny_local_name},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.allowed) + " / " + row.host);
        // The allowed text goes through normalize_allowed_host first, as set_allowed_host would
        // store it. So " LocalHost " becomes localhost, while an empty text gives nullopt and
        // therefore no exemption.
        EXPECT_EQ(classify_request_host(row.host, normalize_allowed_host(row.allowed)), row.verdict);
    }
}

}  // namespace
}  // namespace velora

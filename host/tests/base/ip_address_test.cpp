/*
 * Checks parse_ip_literal against a table of texts. Each accepted text must give exactly the
 * listed IPv4 or IPv6 address, and each refused one must give std::nullopt. IPv6 addresses are
 * written as sixteen bytes, two per group, so "1::" is {0, 1} followed by zeros. An embedded
 * dotted IPv4 part fills the last four bytes.
 */
#include "base/ip_address.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velora {
namespace {

TEST(IpAddress, AcceptsOnlyStandardLiterals) {
    struct Row {
        const char* text;
        std::optional<IpAddress> address;
    };
    // Value-initialised, so all sixteen bytes are zero, the address "::" must parse to.
    const Ipv6Address zero{};
    // The refused rows cover leading zeros, too many or too few parts, hex and short IPv4 forms,
    // brackets, a zone suffix, a five-digit group, stray colons and a dotted part that is not
    // last.
    const Row rows[] = {
        {"1.2.3.4", Ipv4Address{1, 2, 3, 4}},
        {"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
        {"::", zero},
        {"1::", Ipv6Address{0, 1}},
        {"::2:3:4:5:6:7:8", Ipv6Address{0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {"1:2:3:4:5:6:7::", Ipv6Address{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
        {"1:2:3:4:5:6:7:8", Ipv6Address{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {"1:2:3:4:5:6:1.2.3.4", Ipv6Address{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
        {"::ffff:1.2.3.4", Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"ABCD:ef01::", Ipv6Address{0xAB, 0xCD, 0xEF, 0x01}},
        {"0000:0:00:000::1", Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // Refused
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1.2.3.04", std::nullopt},
        {"1.2.3.1234", std::nullopt},
        {"1.2.3.4294967300", std::nullopt},  // would wrap to 4 in 32 bits
        {"256.0.0.1", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"127.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"1:2:3:4:5:6:7:8::", std::nullopt},
        {"1:2:3:4:5:6:7:8:9", std::nullopt},
        {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
        {"::1.2.3.4:5", std::nullopt},
        {"1.2.3.4::", std::nullopt},
        {"::ffff:1.2.3", std::nullopt},
        {"::ffff:01.2.3.4", std::nullopt},
        {"[::1]", std::nullopt},
        {"fe80::1%en0", std::nullopt},
        {"g::1", std::nullopt},
        {"1:::2", std::nullopt},
        {":1::", std::nullopt},
        {"::1:", std::nullopt},
        {":", std::nullopt},
        {"00000::1", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Comparing optionals makes a wrong address fail just as a wrong refusal does;
        // SCOPED_TRACE names the text of the failing row.
        EXPECT_EQ(parse_ip_literal(row.text), row.address);
    }
}

}  // namespace
}  // namespace velora

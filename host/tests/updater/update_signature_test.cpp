/*
 * Tests minisign signature and public key checks against key pairs and signatures produced by
 * running the external minisign tool in a scratch directory. The fixture creates the passwordless
 * key pairs "a" and "b" once per suite. sign writes the data to a fresh file and returns the
 * resulting .sig text, and line helpers split and rejoin that text so single lines can be tampered
 * with. verify_minisign and parse_public_key both receive the base64 of a whole file's text, and
 * their results are compared with SignatureCheck values. Two tests also tie the build's configured
 * key and a list of accepted key file forms to the repository's fixture key.
 */
#include "base/settings_file.hpp"
#include "build_config.hpp"
#include "test_support.hpp"
#include "updater/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using velora::updater::decode_base64;
using velora::updater::parse_public_key;
using velora::updater::PublicKey;
using velora::updater::SignatureCheck;
using velora::updater::verify_minisign;
using velora::test::ScratchDir;
namespace fs = std::filesystem;


namespace {

using velora::test::base64;
const auto run = [](std::vector<std::string> args, const fs::path& cwd = {}) { return velora::test::run_quietly(std::move(args), cwd); };

// Runs a program quietly; its exit status, or -1 when it could not run.


std::string slurp(const fs::path& p) { return velora::read_whole_file(p).value_or(""); }

// Throw-away key pairs and signatures made by the real minisign tool.
class UpdateSignature : public ::testing::Test {
protected:
    // Both key pairs are made once for the whole suite. A failed run of the tool stops setup.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<ScratchDir>();
        for (const char* name : {"a", "b"})
            ASSERT_EQ(run({"minisign", "-G", "-W", "-p", path(std::string(name) + ".pub"), "-s",
                           path(std::string(name) + ".key")}),
                      0);
    }
    // Releases the scratch directory after the last test of the suite.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Only usable between suite setup and teardown, because s_dir is null outside them.
    static std::string path(const std::string& name) { return (s_dir->path() / name).string(); }

    // A key that fails to parse records a non-fatal failure and yields a default PublicKey, so the
    // test goes on and its verifications then fail.
    static PublicKey key(const std::string& name) {
        auto k = parse_public_key(base64(slurp(path(name + ".pub"))));
        EXPECT_TRUE(k);
        return k.value_or(PublicKey{});
    }

    // The .minisig text for `data`, signed by key `signer`.
    static std::string sign(const std::string& data, const std::string& signer, std::vector<std::string> extra = {}) {
        // Each call gets its own data file, so signatures from earlier calls in the suite are not
        // overwritten.
        static int n = 0;
        const std::string file = path("data" + std::to_string(++n));
        EXPECT_TRUE(velora::replace_file_atomically(file, data));
        // -x puts the signature beside the data file. Extra flags such as "-l" or "-t <comment>"
        // are appended after the base arguments.
        std::vector<std::string> args = {"minisign", "-S", "-s", path(signer + ".key"), "-m", file, "-x", file + ".sig"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0);
        return slurp(file + ".sig");
    }

    static inline std::unique_ptr<ScratchDir> s_dir;
};

// Only text ending in a line feed is kept, so "a\nb" gives {"a"}, while "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Every line gets a trailing '\n', so join_lines(lines_of(t)) == t when t ends in a line feed.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The signature line with its two algorithm bytes replaced.
std::string with_algorithm(const std::string& sig_text, const char* algorithm) {
    auto lines = lines_of(sig_text);
    auto raw = decode_base64(lines.at(1)).value();
    raw.replace(0, 2, algorithm);
    lines[1] = base64(raw);
    return join_lines(lines);
}

TEST_F(UpdateSignature, GoodSignaturesVerify) {
    const std::string data = "pachet\0binar\n" + std::string(100000, 'x');
    struct Row {
        const char* label;
        std::vector<std::string> flags;
    };
    const Row rows[] = {
        {"prehashed (default)", {}},
        {"legacy", {"-l"}},
        {"own trusted comment", {"-t", "versiunea 1.0.30 — semnată"}},
        {"empty file", {}},
    };
    const PublicKey a = key("a");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The "empty file" row signs an empty payload with the default flags.
        const std::string payload = std::string(r.label) == "empty file" ? std::string() : data;
        const std::string sig = sign(payload, "a", r.flags);
        // "-l" makes a legacy signature labelled "Ed". Otherwise the default prehashed form is
        // labelled "ED".
        const bool legacy = !r.flags.empty() && r.flags[0] == "-l";
        EXPECT_EQ(decode_base64(lines_of(sig).at(1)).value().substr(0, 2), legacy ? "Ed" : "ED");
        EXPECT_EQ(verify_minisign(a, base64(sig), payload), SignatureCheck::valid);
        // Windows line ends change nothing that is signed.
        std::string crlf;
        // Rebuilding with CR LF after every line checks that verification accepts that line
        // ending.
        for (const auto& l : lines_of(sig)) crlf += l + "\r\n";
        EXPECT_EQ(verify_minisign(a, base64(crlf), payload), SignatureCheck::valid);
    }
}

TEST_F(UpdateSignature, TamperingIsCaughtWithItsReason) {
    const std::string data = "velora-player 1.0.30";
    const std::string sig = sign(data, "a");
    const std::string legacy_sig = sign(data, "a", {"-l"});
    const std::string other_sig = sign("another file", "a");
    const PublicKey a = key("a");
    PublicKey b_with_a_id = key("b");
    // This key has b's key bytes under a's id, so the id check passes and only the signature check
    // can reject it.
    b_with_a_id.key_id = a.key_id;

    auto altered_comment = lines_of(sig);
    altered_comment[2] += "!";
    // The trusted comment and global signature of another file's signature.
    auto moved_comment = lines_of(sig);
    // The trusted comment and global signature come from a different signature, so they do not
    // match this signature's own bytes.
    moved_comment[2] = lines_of(other_sig)[2] + " ";
    moved_comment[3] = lines_of(other_sig)[3];
    auto untrusted_changed = lines_of(sig);
    untrusted_changed[0] += " edited";

    struct Row {
        const char* label;
        PublicKey key;
        std::string sig;
        std::string data;
        SignatureCheck expected;
    };
    // Each row names the reason expected. Relabelling the algorithm alone is expected to fail,
    // because the label decides whether the data is hashed before the signature check.
    const Row rows[] = {
        {"a byte of the file changed", a, sig, "velora-player 1.0.31", SignatureCheck::bad_signature},
        {"a byte added to the file", a, sig, data + "\n", SignatureCheck::bad_signature},
        {"legacy: a byte of the file changed", a, legacy_sig, "Velora-player 1.0.30", SignatureCheck::bad_signature},
        {"signature of another file", a, other_sig, data, SignatureCheck::bad_signature},
        {"trusted comment altered", a, join_lines(altered_comment), data, SignatureCheck::bad_trusted_comment},
        {"trusted comment moved from another signature", a, join_lines(moved_comment), data,
         SignatureCheck::bad_trusted_comment},
        {"untrusted comment is not signed", a, join_lines(untrusted_changed), data, SignatureCheck::valid},
        {"signed by another key", key("b"), sig, data, SignatureCheck::key_id_mismatch},
        {"another key posing under the trusted id", b_with_a_id, sig, data, SignatureCheck::bad_signature},
        {"prehashed relabelled legacy", a, with_algorithm(sig, "Ed"), data, SignatureCheck::bad_signature},
        {"legacy relabelled prehashed", a, with_algorithm(legacy_sig, "ED"), data, SignatureCheck::bad_signature},
        {"unknown algorithm", a, with_algorithm(sig, "EX"), data, SignatureCheck::unknown_algorithm},
        {"five lines", a, sig + "extra\n", data, SignatureCheck::malformed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(verify_minisign(r.key, base64(r.sig), r.data), r.expected);
    }
    EXPECT_EQ(verify_minisign(a, "not base64!", data), SignatureCheck::not_base64);
    // The raw .sig text is not valid base64, so it is rejected before any parsing.
    EXPECT_EQ(verify_minisign(a, sig, data), SignatureCheck::not_base64);  // the file itself, not its base64
}

TEST_F(UpdateSignature, EveryCutSignatureFails) {
    const std::string data = "velora-player 1.0.30";
    const std::string sig = sign(data, "a");
    const PublicKey a = key("a");
    // The cut below relies on the final character being the line feed.
    ASSERT_EQ(sig.back(), '\n');
    // Only the last line feed may go.
    EXPECT_EQ(verify_minisign(a, base64(sig.substr(0, sig.size() - 1)), data), SignatureCheck::valid);
    // n stops short of size − 1, because that prefix is the accepted form without the last line
    // feed checked above.
    for (std::size_t n = 0; n + 1 < sig.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n));
        EXPECT_NE(verify_minisign(a, base64(sig.substr(0, n)), data), SignatureCheck::valid);
    }
    // Dropping even the first character must fail.
    for (std::size_t n = 1; n < sig.size(); ++n) {
        SCOPED_TRACE("suffix from " + std::to_string(n));
        EXPECT_NE(verify_minisign(a, base64(sig.substr(n)), data), SignatureCheck::valid);
    }
    const std::string text = base64(sig);
    // Cuts inside the base64 text itself, from empty up to one character short.
    for (std::size_t n = 0; n < text.size(); ++n) {
        SCOPED_TRACE("base64 prefix of " + std::to_string(n));
        EXPECT_NE(verify_minisign(a, text.substr(0, n), data), SignatureCheck::valid);
    }
}

TEST_F(UpdateSignature, PublicKeysAreReadStrictly) {
    const std::string file = slurp(path("a.pub"));
    const auto lines = lines_of(file);
    // A .pub file is a comment line followed by the base64 key line.
    ASSERT_EQ(lines.size(), 2U);
    auto key_line = decode_base64(lines[1]).value();
    auto prehash_alg = key_line;
    // Labels the key with the prehashed signature algorithm, which parse_public_key is expected to
    // reject.
    prehash_alg.replace(0, 2, "ED");
    struct Row {
        const char* label;
        std::string value;
        bool valid;
    };
    const Row rows[] = {
        {"the file", base64(file), true},
        {"without its last line feed", base64(file.substr(0, file.size() - 1)), true},
        {"with CRLF", base64(lines[0] + "\r\n" + lines[1] + "\r\n"), true},
        {"the file unencoded", file, false},
        {"key line alone", base64(lines[1]), false},
        {"key line alone, unencoded", lines[1], false},
        {"comment without its prefix", base64("minisign public key\n" + lines[1] + "\n"), false},
        {"extra line", base64(file + "\n"), false},
        {"key one byte short", base64(lines[0] + "\n" + base64(key_line.substr(0, 41)) + "\n"), false},
        {"key one byte long", base64(lines[0] + "\n" + base64(key_line + "x") + "\n"), false},
        {"key of another algorithm", base64(lines[0] + "\n" + base64(prehash_alg) + "\n"), false},
        {"white space around", " " + base64(file), false},
        {"empty", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(parse_public_key(r.value).has_value(), r.valid);
    }
}

// The forms of the fixtures' key file that the build's configure step reads
// by the updater's rules (tests/fixtures/update/public_key_forms.txt): the
// updater must read exactly the ones configure takes, as the same key.
TEST(UpdatePublicKey, ReadsTheSameFormsAsTheBuildsConfigureStep) {
    // The fixtures are found relative to this source file's directory through __FILE__.
    const fs::path fixtures = fs::path(__FILE__).parent_path() / "../../../tests/fixtures/update";
    const auto pub = lines_of(slurp(fixtures / "minisign.pub"));
    ASSERT_EQ(pub.size(), 2U);
    const auto fixture = parse_public_key(base64(pub[0] + "\n" + pub[1] + "\n"));
    ASSERT_TRUE(fixture);

    // The file's bytes from a row: {comment} and {key} are the lines of
    // minisign.pub, \n \r \t the control characters they name.
    const auto expand = [&](std::string_view form) {
        std::string bytes;
        while (!form.empty()) {
            if (form.starts_with("{comment}")) {
                bytes += pub[0];
                form.remove_prefix(std::string_view("{comment}").size());
            } else if (form.starts_with("{key}")) {
                bytes += pub[1];
                form.remove_prefix(std::string_view("{key}").size());
            } else if (form.size() >= 2 && form[0] == '\\') {
                bytes += form[1] == 'n' ? '\n' : form[1] == 'r' ? '\r' : form[1] == 't' ? '\t' : form[1];
                form.remove_prefix(2);
            } else {
                bytes += form[0];
                form.remove_prefix(1);
            }
        }
        return bytes;
    };
    const std::string forms = slurp(fixtures / "public_key_forms.txt");
    ASSERT_FALSE(forms.empty());
    // Each row is verdict|label|form. Blank lines and lines starting with '#' are skipped, and
    // only the verdict "key" expects the form to parse.
    for (const auto& line : lines_of(forms)) {
        if (line.empty() || line.starts_with("#")) continue;
        const auto bar1 = line.find('|');
        const auto bar2 = line.find('|', bar1 + 1);
        ASSERT_NE(bar2, std::string::npos) << line;
        const std::string verdict = line.substr(0, bar1);
        SCOPED_TRACE(line.substr(bar1 + 1, bar2 - bar1 - 1));
        // An accepted form must give exactly the fixture's key id and key bytes.
        const auto key = parse_public_key(base64(expand(line.substr(bar2 + 1))));
        EXPECT_EQ(key.has_value(), verdict == "key") << verdict;
        if (key) {
            EXPECT_EQ(key->key_id, fixture->key_id);
            EXPECT_EQ(key->key, fixture->key);
        }
    }
}

TEST_F(UpdateSignature, TheDefaultBuildTrustsTheFixtureKeyPair) {
    const fs::path fixtures = fs::path(__FILE__).parent_path() / "../../../tests/fixtures/update";
    // The build's configured key is read with the same parser as every other key.
    const auto trusted = parse_public_key(velora::build_config::update_pubkey);
    ASSERT_TRUE(trusted);
    const auto fixture = parse_public_key(base64(slurp(fixtures / "minisign.pub")));
    ASSERT_TRUE(fixture);
    EXPECT_EQ(trusted->key_id, fixture->key_id);
    EXPECT_EQ(trusted->key, fixture->key);
    const std::string data = "fixture package";
    const std::string file = path("fixture-data");
    ASSERT_TRUE(velora::replace_file_atomically(file, data));
    // Signs with the fixture's secret key, which sits beside minisign.pub in the fixtures.
    ASSERT_EQ(run({"minisign", "-S", "-s", (fixtures / "minisign.key").string(), "-m", file, "-x", file + ".sig"}), 0);
    EXPECT_EQ(verify_minisign(*trusted, base64(slurp(file + ".sig")), data), SignatureCheck::valid);
    // Key "a" has a different id, so the check reports key_id_mismatch and not a bad signature.
    EXPECT_EQ(verify_minisign(key("a"), base64(slurp(file + ".sig")), data), SignatureCheck::key_id_mismatch);
}

}  // namespace

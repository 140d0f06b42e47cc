/*
 * Tests credential masking and page log text. After /live/, /movie/ or /series/, the next two path
 * segments become *** only when two more slashes follow. A query value whose name ends in
 * username, password, pass or token becomes *** in any letter case, stopping at &, a space, a
 * double quote or the end of the text. Masking an already masked text changes nothing.
 * page_log_text masks first and then cuts to 500 bytes without splitting a UTF-8 character.
 */
#include "base/credential_mask.hpp"
#include "base/diagnostic_log.hpp"

#include <gtest/gtest.h>

using velora::cut_utf8;
using velora::mask_credentials;
using velora::page_log_text;

namespace {

struct Row {
    const char* label;
    const char* in;
    const char* out;
};

// In /live/channel/file.ts only one slash follows channel, so nothing is masked. /live///x masks
// its two empty segments.
const Row k_mask_rows[] = {
    // path segments after a marker
    {"live stream", "http://p.tv:8080/live/bob/s3cr3t/1234.ts", "http://p.tv:8080/live/***/***/1234.ts"},
    {"movie", "/movie/bob/s3cr3t/77.mkv?x=1", "/movie/***/***/77.mkv?x=1"},
    {"series", "GET /series/u/p/9.mp4 done", "GET /series/***/***/9.mp4 done"},
    {"two markers in one text", "/live/a/b/1.ts and /movie/c/d/2.mp4", "/live/***/***/1.ts and /movie/***/***/2.mp4"},
    {"marker right after masked segments", "/live/a/b/live/c/d/x", "/live/***/***/live/***/***/x"},
    {"only one slash follows", "/live/channel/file.ts", "/live/channel/file.ts"},
    {"no slash follows", "/live/channel", "/live/channel"},
    {"capital marker left alone", "/LIVE/bob/pw/1.ts", "/LIVE/bob/pw/1.ts"},
    {"empty segments", "/live///x", "/live/***/***/x"},
    // query values, any letter case, anywhere
    {"username and password", "player_api.php?username=bob&password=pw&action=x",
     "player_api.php?username=***&password=***&action=x"},
    {"capitals", "USERNAME=Bob PassWord=x", "USERNAME=*** PassWord=***"},
    {"value to end of text", "a?token=abc", "a?token=***"},
    {"empty value before &", "token=&x=1", "token=***&x=1"},
    {"empty value at end", "pass=", "pass=***"},
    {"ends at double quote", "{\"u\":\"h?pass=zz\"}", "{\"u\":\"h?pass=***\"}"},
    {"longer name ending in key", "mypass=secret&x", "mypass=***&x"},
    {"same key repeated", "username=a&username=b", "username=***&username=***"},
    {"password is not pass=", "password=abc", "password=***"},
    {"both passes", "/live/u/p/1.ts?username=u&password=p", "/live/***/***/1.ts?username=***&password=***"},
    {"nothing to hide", "[punte] GET corp=0B", "[punte] GET corp=0B"},
};

TEST(CredentialMask, HidesPathSegmentsAndQueryValues) {
    for (const auto& r : k_mask_rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(mask_credentials(r.in), r.out);
    }
}

TEST(CredentialMask, MaskingTwiceChangesNothing) {
    for (const auto& r : k_mask_rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(mask_credentials(r.out), r.out);
    }
}

TEST(CutUtf8, NeverSplitsACharacter) {
    const std::string a499(499, 'a');
    EXPECT_EQ(cut_utf8(std::string(600, 'a'), 500).size(), 500U);
    // The 499 a's plus a two-byte character make 501 bytes. The whole character is dropped,
    // leaving 499 bytes rather than 500 with half a character.
    EXPECT_EQ(cut_utf8(a499 + "\xC4\x83", 500), a499);                 // "ă" would straddle the cut
    EXPECT_EQ(cut_utf8(std::string(500, 'a'), 500).size(), 500U);      // exactly at the limit
    EXPECT_EQ(cut_utf8("a\xF0\x9F\x98\x80", 4), "a");                 // four-byte emoji
    EXPECT_EQ(cut_utf8("", 0), "");
}

TEST(PageLogText, MasksTheWholeTextBeforeCutting) {
    // A cut first would leave "/live/bob/s3cr3t" unmasked: no two slashes follow.
    const std::string message = std::string(490, 'x') + "/live/bob/s3cr3t/1.ts";
    const std::string line = page_log_text(message);
    EXPECT_EQ(line.find("bob"), std::string::npos);
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(line, "[pagina] " + std::string(490, 'x') + "/live/***/");
}

TEST(PageLogText, KeepsAtMost500BytesOfThePageText) {
    // The "[pagina] " prefix does not count toward the 500 bytes.
    EXPECT_EQ(page_log_text(std::string(600, 'a')), "[pagina] " + std::string(500, 'a'));
    EXPECT_EQ(page_log_text(std::string(499, 'a') + "\xC4\x83"), "[pagina] " + std::string(499, 'a'));
    EXPECT_EQ(page_log_text(std::string(500, 'a')), "[pagina] " + std::string(500, 'a'));
}

}  // namespace

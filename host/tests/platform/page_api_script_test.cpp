// The page API script as a run writes it: the key and the stream schemes'
// addresses land where their tokens stood, and nothing written there can
// end the literal around it.
#include "platform/page_api_script.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

using velora::platform::page_api_script;

namespace {

constexpr const char* k_source = R"(var KEY = "__VELORA_INVOKE_KEY__"; var S = {/*__VELORA_STREAM_SCHEMES__*/}; K("__VELORA_INVOKE_KEY__");)";

struct Row {
    const char* label;
    std::map<std::string, std::string> bases;
    const char* members;  // what stands between the braces
};

TEST(PageApiScript, WritesTheKeyAndOneMemberPerStreamScheme) {
    const Row rows[] = {
        {"no stream scheme", {}, ""},
        {"one", {{"velorafilm", "http://127.0.0.1:41234/s3cr-t_/velorafilm/"}},
         R"("velorafilm":"http://127.0.0.1:41234/s3cr-t_/velorafilm/")"},
        {"two, in name order", {{"velorahls", "http://h/b/"}, {"velorafilm", "http://h/a/"}},
         R"("velorafilm":"http://h/a/","velorahls":"http://h/b/")"},
        // texts that would end the string or the object, or the line
        {"quotes, backslashes and braces", {{R"(a"b\c)", R"(x"};alert(1);//)"}}, R"("a\"b\\c":"x\"};alert(1);//")"},
        {"a line end and a line separator", {{"n", "a\nb\xe2\x80\xa8" "c"}}, R"("n":"a\nb\u2028c")"},
        {"invalid UTF-8", {{"bad", "a\xff"}}, R"("bad":"a\ufffd")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(page_api_script(k_source, "0123abcd", row.bases),
                  std::string(R"(var KEY = "0123abcd"; var S = {)") + row.members + R"(}; K("0123abcd");)");
    }
}

TEST(PageApiScript, LeavesAScriptWithoutTokensAsItIs) {
    EXPECT_EQ(page_api_script("var a = {};", "key", {{"velorafilm", "http://h/"}}), "var a = {};");
}

}  // namespace

// What the web view's media processes are started with: software GL and a
// machine without sound each bring their own switches, a real GPU and a
// sound device keep WebKit's defaults, and nothing the user exported is
// overwritten.
#include "platform/media_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using velora::platform::EnvSetting;
using velora::platform::MachineTraits;

namespace {

// Turns the list into a name-to-value map so comparisons ignore order; emplace fails on a second
// setting with the same name, so a name listed twice fails the test instead of one value quietly
// hiding the other.
std::map<std::string, std::string> as_map(const std::vector<EnvSetting>& env) {
    std::map<std::string, std::string> out;
    for (const auto& s : env) EXPECT_TRUE(out.emplace(s.name, s.value).second) << "set twice: " << s.name;
    return out;
}

// Sets a variable for one test and puts the old value back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before anything changes, because the pointer
        // getenv returns may not stay valid after the setenv or unsetenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Restores the value seen at construction, or removes the variable when there was none, so a
    // variable a test created does not reach later tests.
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    // A copy would restore the same variable a second time when it is destroyed, so copying is
    // deleted.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    // Empty when the variable was unset at construction, which the destructor must tell apart from
    // one set to an empty string.
    std::optional<std::string> old_;
};

}  // namespace

// Whole maps are compared, so a missing switch and an extra one both fail; the HLS switch is
// expected on every machine, and each trait adds only its own group.
TEST(WebviewEnvironment, EachMachineGetsItsOwnSwitchesAndNoOthers) {
    const std::map<std::string, std::string> hls{{"WEBKIT_GST_ENABLE_HLS_SUPPORT", "1"}};
    const std::map<std::string, std::string> software_gl{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
                                                         {"WEBKIT_GST_DISABLE_GL_SINK", "1"}};
    const std::map<std::string, std::string> silent{{"GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX"}};
    // insert keeps the first value for a repeated name, but the three groups share no names, so
    // the order of the parts does not change the result.
    const auto merged = [](std::initializer_list<std::map<std::string, std::string>> parts) {
        std::map<std::string, std::string> out;
        for (const auto& p : parts) out.insert(p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* machine;
        // Braced in declaration order, {software_gl, no_audio_output}, the order the designated
        // initializers at the end of this file name them; {true, false} is software GL with sound.
        MachineTraits traits;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"GPU and sound", {false, false}, hls},
        {"software GL", {true, false}, merged({hls, software_gl})},
        {"no sound", {false, true}, merged({hls, silent})},
        {"software GL, no sound (Xvfb, containers)", {true, true}, merged({hls, software_gl, silent})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(as_map(velora::platform::webview_environment(c.traits)), c.expected);
    }
}

// Given a plugin directory, two search-path settings are added: the plugin path joined with ':'
// and the tracer list joined with ';'.
TEST(WebviewEnvironment, TheProgramsGStreamerPluginGoesOnThePluginPathAndItsTracerRunsWhenItIsThere) {
    const auto with = velora::platform::webview_environment({}, "/opt/velora/gstreamer-1.0");
    // Linear search by name; it returns end() when the setting is absent, which the ASSERT_NE
    // lines check before any dereference.
    const auto find = [&with](const char* name) { return std::find_if(with.begin(), with.end(), [name](const EnvSetting& s) { return s.name == name; }); };
    const auto path = find("GST_PLUGIN_PATH");
    ASSERT_NE(path, with.end());
    EXPECT_EQ(path->value, "/opt/velora/gstreamer-1.0");
    EXPECT_TRUE(path->search_path);
    EXPECT_EQ(path->separator, ':');
    // GStreamer lists tracers with ';' (a ':' starts a tracer's parameters).
    const auto tracers = find("GST_TRACERS");
    ASSERT_NE(tracers, with.end());
    EXPECT_EQ(tracers->value, velora::platform::k_media_tracer);
    EXPECT_TRUE(tracers->search_path);
    EXPECT_EQ(tracers->separator, ';');
    // Without the directory, neither setting may appear at all, not even with an empty value.
    const auto without = as_map(velora::platform::webview_environment({}));
    EXPECT_EQ(without.count("GST_PLUGIN_PATH"), 0U);
    EXPECT_EQ(without.count("GST_TRACERS"), 0U);
}

// Unset and empty both give just ours, with no stray separator, and an exported list keeps all its
// entries after ours: "/a:/b" becomes "/ours:/a:/b". The third field marks a search path; with no
// fourth field ':' is used.
TEST(WebviewEnvironment, ASearchPathPutsOursFirstAndKeepsTheUsers) {
    struct Case {
        const char* exported;  // nullptr: not set
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "/ours"},
        {"", "/ours"},
        {"/theirs", "/ours:/theirs"},
        {"/a:/b", "/ours:/a:/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exported ? c.exported : "(unset)");
        ScopedEnv env("VELORA_TEST_MEDIA_PATH", c.exported);
        velora::platform::apply_environment({{"VELORA_TEST_MEDIA_PATH", "/ours", true}});
        EXPECT_STREQ(std::getenv("VELORA_TEST_MEDIA_PATH"), c.expected);
    }
    // A tracer with parameters stays whole after ours, joined with ';'.
    ScopedEnv tracers("VELORA_TEST_MEDIA_TRACERS", "latency(flags=pipeline)");
    velora::platform::apply_environment({{"VELORA_TEST_MEDIA_TRACERS", "ours", true, ';'}});
    EXPECT_STREQ(std::getenv("VELORA_TEST_MEDIA_TRACERS"), "ours;latency(flags=pipeline)");
}

// A setting without the search-path flag only fills a variable the user left unset.
TEST(WebviewEnvironment, AValueTheUserExportedStays) {
    ScopedEnv exported("VELORA_TEST_MEDIA_EXPORTED", "user-choice");
    ScopedEnv unset("VELORA_TEST_MEDIA_UNSET", nullptr);
    velora::platform::apply_environment({{"VELORA_TEST_MEDIA_EXPORTED", "ours"}, {"VELORA_TEST_MEDIA_UNSET", "ours"}});
    EXPECT_STREQ(std::getenv("VELORA_TEST_MEDIA_EXPORTED"), "user-choice");
    EXPECT_STREQ(std::getenv("VELORA_TEST_MEDIA_UNSET"), "ours");
}

// Whatever this machine has, the user's overrides are read: asking Mesa for
// software GL, or a sound server given by address.
TEST(ProbeMachine, ReadsTheUsersOverrides) {
    {
        ScopedEnv gl("LIBGL_ALWAYS_SOFTWARE", "1");
        EXPECT_TRUE(velora::platform::probe_machine().software_gl);
    }
    {
        // An exported sound server counts as sound output even when its socket does not exist.
        ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/velora-test");
        EXPECT_FALSE(velora::platform::probe_machine().no_audio_output);
    }
}

// Painting on the CPU, only the changed part of a frame is composed again;
// a GPU keeps WebKit's own choice.
TEST(WebviewFeatures, DamageTrackingOnlyWherePaintingIsOnTheCpu) {
    using Features = std::vector<std::string>;
    // Software GL alone decides the features: with a GPU the list is empty even on a machine
    // without sound.
    EXPECT_EQ(velora::platform::webview_features({.software_gl = true, .no_audio_output = true}),
              Features{"UseDamagingInformationForCompositing"});
    EXPECT_EQ(velora::platform::webview_features({.software_gl = false, .no_audio_output = true}), Features{});
}

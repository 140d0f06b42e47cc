#pragma once
// The switches WebKitGTK and GStreamer read from the environment once, when
// the first web view starts its processes, chosen from what the machine
// offers. No GTK here: the choice is plain data.
#include <optional>
#include <string>
#include <vector>

namespace velora::platform {

struct MachineTraits {
    // Mesa draws every GL context on the CPU (llvmpipe): there is no DRM
    // render node this user may open, or LIBGL_ALWAYS_SOFTWARE asks for it.
    bool software_gl = false;
    // Neither a sound card nor a sound server: no audio could be heard.
    bool no_audio_output = false;
};

// Looks at /dev/dri, /proc/asound/cards and the sound servers' sockets.
[[nodiscard]] MachineTraits probe_machine();

struct EnvSetting {
    std::string name;
    std::string value;
    // A list (a search path): ours goes first and what the user exported is
    // kept after it, rather than ours giving way.
    bool search_path = false;
    char separator = ':';
};

// The GStreamer tracer of the program's plugin that the web process runs
// (gst/media_requests.hpp), by the name GST_TRACERS takes.
inline constexpr const char* k_media_tracer = "veloranostore";

// Where the program's GStreamer plugin lies: gstreamer-1.0/ beside the
// program's own file, when the plugin is there.
[[nodiscard]] std::optional<std::string> media_plugin_dir();

// What the web view's processes are started with on such a machine, with
// the program's GStreamer plugin in `plugin_dir` when there is one.
[[nodiscard]] std::vector<EnvSetting> webview_environment(const MachineTraits& machine,
                                                          const std::optional<std::string>& plugin_dir = std::nullopt);

// The web view's engine features (by WebKit's identifiers) switched on for
// such a machine, beyond WebKit's defaults.
[[nodiscard]] std::vector<std::string> webview_features(const MachineTraits& machine);

// Sets each variable that is not set already: a value the user exported
// stays as it is (a search path keeps it after ours).
void apply_environment(const std::vector<EnvSetting>& settings);

}  // namespace velora::platform

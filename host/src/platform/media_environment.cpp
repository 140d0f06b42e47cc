#include "platform/media_environment.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace velora::platform {
namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

bool env_on(const char* name) {
    if (!env_set(name)) return false;
    const std::string_view v = std::getenv(name);
    return v != "0" && v != "false";
}

// WebKit and Mesa reach a GPU through a DRM render node; with none that
// this user may open, every GL context falls back to Mesa's llvmpipe.
bool has_render_node() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// Each card starts a line with its number (" 0 [PCH ]: HDA-Intel - ..."); a
// machine without cards says "--- no soundcards ---" or has no such file.
bool has_sound_card() {
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    while (std::getline(cards, line)) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])) != 0) return true;
    }
    return false;
}

// PulseAudio and PipeWire play even without a card (to a null sink).
bool has_sound_server() {
    if (env_set("PULSE_SERVER")) return true;
    if (!env_set("XDG_RUNTIME_DIR")) return false;
    const std::filesystem::path runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return std::filesystem::exists(runtime / "pulse" / "native", ec) || std::filesystem::exists(runtime / "pipewire-0", ec);
}

constexpr const char* k_plugin_folder = "gstreamer-1.0";
constexpr const char* k_plugin_file = "libgstvelora.so";

}  // namespace

std::optional<std::string> media_plugin_dir() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto dir = program.parent_path() / k_plugin_folder;
    if (!std::filesystem::is_regular_file(dir / k_plugin_file, ec)) return std::nullopt;
    return dir.string();
}

MachineTraits probe_machine() {
    MachineTraits m;
    m.software_gl = env_on("LIBGL_ALWAYS_SOFTWARE") || !has_render_node();
    m.no_audio_output = !has_sound_card() && !has_sound_server();
    return m;
}

std::vector<EnvSetting> webview_environment(const MachineTraits& machine, const std::optional<std::string>& plugin_dir) {
    // Native HLS in <video>, on every machine: the front end plays HLS on
    // the element where the webview can, and GStreamer's HLS starts sooner
    // than hls.js over Media Source.
    std::vector<EnvSetting> env{{"WEBKIT_GST_ENABLE_HLS_SUPPORT", "1"}};
    if (plugin_dir) {
        // The front end plays MPEG-TS and HLS on the element; the plugin's
        // demuxer keeps what WebKit cannot take from a TS away from it
        // (gst/ts_demux.cpp). Without it such a channel hangs the page.
        env.push_back({"GST_PLUGIN_PATH", *plugin_dir, true});
        // Its tracer keeps WebKit's media requests out of the HTTP cache,
        // which otherwise holds a live channel in the network process's
        // memory for as long as it plays (gst/media_requests.hpp).
        env.push_back({"GST_TRACERS", k_media_tracer, true, ';'});
    }
    if (machine.software_gl) {
        // Software GL only (no render node; virtual machines, containers,
        // Xvfb). Mesa's software rasterizer does not survive several threads
        // drawing at once: during channel switching the web process died in
        // swrast_dri.so, in GStreamer's GL thread (gstglcontext, the GL video
        // sink), in Skia's GPU painting workers (SkiaGPUWorker) and, with
        // both busy, in the compositor. With painting on the CPU and video
        // frames handed over in system memory, the compositor is the one
        // thread left using GL, and no crash came in thousands of switches.
        // Both are also the cheaper path there, since "GPU" work is CPU work
        // under llvmpipe anyway. Left alone on purpose: compositing, the
        // DMA-BUF renderer and the hardware-acceleration policy (turning
        // any of them off, no video frame was ever presented to the page:
        // requestVideoFrameCallback never fired), and playbin (playbin3 left
        // the page unanswering after a few switches). Real GPUs keep
        // WebKit's defaults, which are faster on them.
        env.push_back({"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"});
        env.push_back({"WEBKIT_GST_DISABLE_GL_SINK", "1"});
    }
    if (machine.no_audio_output) {
        // Every stream start otherwise probes ALSA for a card that is not
        // there (and prints a screenful of errors doing so); a fake sink
        // keeps the clock running so audio and video stay in step.
        env.push_back({"GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX"});
    }
    return env;
}

std::vector<std::string> webview_features(const MachineTraits& machine) {
    std::vector<std::string> out;
    if (machine.software_gl) {
        // Painting on the CPU and composing in Mesa's software rasterizer,
        // a frame's cost follows the area it draws. With the damage each
        // layer reports, a focus ring that changes colour ten times a second
        // costs its own box rather than the window: measured on a screen
        // nobody touched, a few times less. Off by default in WebKit, where
        // GPUs gain little from it; video still presents with it on.
        out.emplace_back("UseDamagingInformationForCompositing");
    }
    return out;
}

void apply_environment(const std::vector<EnvSetting>& settings) {
    for (const auto& s : settings) {
        const char* exported = std::getenv(s.name.c_str());
        if (!s.search_path)
            ::setenv(s.name.c_str(), s.value.c_str(), 0);
        else if (exported == nullptr || *exported == '\0')
            ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            ::setenv(s.name.c_str(), (s.value + s.separator + exported).c_str(), 1);
    }
}

}  // namespace velora::platform

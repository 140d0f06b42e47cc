/*
 * Defines the six shell commands the page calls through the bridge: exit, DNS provider query and
 * change, page logging and fullscreen control. Each runs on the calling thread and answers its
 * call once, and each table entry pairs its body with a window rule.
 */
#include "app/shell_commands.hpp"

#include "app/window_state.hpp"
#include "base/command_args.hpp"
#include "base/diagnostic_log.hpp"
#include "doh/doh_provider.hpp"
#include "doh/doh_state.hpp"
#include "mpv/mpv_handle.hpp"

#include <array>

namespace velora {
namespace {

constexpr std::array<Command<const CommandEnv>, 6> k_shell_commands = {{
    {"app_exit", Runs::at_once, WindowRule::any, cmd_app_exit},
    {"doh_info", Runs::at_once, WindowRule::any, cmd_doh_info},
    {"doh_set", Runs::at_once, WindowRule::own, cmd_doh_set},
    {"jurnal_pagina", Runs::at_once, WindowRule::any, cmd_jurnal_pagina},
    {"set_fullscreen", Runs::at_once, WindowRule::own, cmd_set_fullscreen},
    {"toggle_fullscreen", Runs::at_once, WindowRule::own, cmd_toggle_fullscreen},
}};

}  // namespace

std::span<const Command<const CommandEnv>> shell_commands() { return k_shell_commands; }

// appNative.exit()
void cmd_app_exit(const CommandEnv& env, Invocation& call) {
    // Geometry is saved and the player stopped before answering, and the answer is sent before
    // exit is requested so the page is not left waiting.
    if (const platform::Window* main = env.app.window("main")) save_window_state(*main);
    quit_mpv(*env.state->player.mpv);
    call.responder.resolve(nullptr);
    env.app.exit(0);
}

nlohmann::ordered_json doh_info_value() {
    nlohmann::ordered_json providers = nlohmann::ordered_json::array();
    for (const auto& p : DOH_PROVIDERS)
        providers.push_back({{"id", p.id}, {"label", std::string(p.label)}});
    return {{"provider", CURRENT_DOH_PROVIDER.load()}, {"providers", std::move(providers)}};
}

// appNative.dohInfo()
void cmd_doh_info(const CommandEnv&, Invocation& call) {
    call.responder.resolve(doh_info_value());
}

// appNative.dohSet(id)
void cmd_doh_set(const CommandEnv&, Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::uint8_t requested = args.byte("id");
    if (!args.ok()) return call.responder.reject(args.error());
    // Windows other than "main" change nothing and just receive the current provider id.
    if (call.window_label != "main") return call.responder.resolve(CURRENT_DOH_PROVIDER.load());
    // Id 0 and any known id are kept, while an unknown one, such as 7 when no provider has it,
    // falls back to 1. The id is applied first, then written to the setting that setup_main_window
    // reads at the next start.
    const std::uint8_t id = (requested == 0 || find_doh_provider(requested) != nullptr) ? requested : 1;
    set_doh_provider(id);
    write_doh_provider_setting(id);
    call.responder.resolve(id);
}

// appNative.log(m), and the bridge's start-up line
void cmd_jurnal_pagina(const CommandEnv&, Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::string message = args.string("mesaj");
    if (!args.ok()) return call.responder.reject(args.error());
    // The message goes through page_log_text before it reaches the log.
    write_log_line(page_log_text(message));
    call.responder.resolve(nullptr);
}

// appNative.setFullscreen(on)
void cmd_set_fullscreen(const CommandEnv& env, Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool on = args.boolean("on");
    if (!args.ok()) return call.responder.reject(args.error());
    // When the window is gone the call still resolves with null.
    if (platform::Window* w = env.app.window(call.window_label)) w->set_fullscreen(on);
    call.responder.resolve(nullptr);
}

// appNative.toggleFullscreen()
void cmd_toggle_fullscreen(const CommandEnv& env, Invocation& call) {
    platform::Window* w = env.app.window(call.window_label);
    const auto now = w != nullptr ? w->fullscreen_state() : std::nullopt;
    // An unknown state or a missing window makes the next state true, and the answer is that
    // requested state even when no window received it.
    const bool next = now ? !*now : true;
    if (w != nullptr) w->set_fullscreen(next);
    call.responder.resolve(next);
}

}  // namespace velora

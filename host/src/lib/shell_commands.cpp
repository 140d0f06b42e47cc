/*
 * Bodies of the commands that the table runs at once: exit, reading and setting the DNS provider,
 * page logging and fullscreen. Each reads its arguments with ArgReader and rejects with the
 * reader's error before acting. Otherwise it resolves the call once.
 */
#include "lib/shell_commands.hpp"

#include "doh/doh_provider.hpp"
#include "doh/doh_state.hpp"
#include "lib/command_args.hpp"
#include "lib/diagnostic_log.hpp"
#include "lib/window_state.hpp"
#include "mpv/mpv_handle.hpp"

namespace velora {

// appNative.exit()
void cmd_app_exit(const CommandEnv& env, platform::Invocation& call) {
    // The geometry is saved and mpv is told to quit before the reply and the exit, so neither
    // depends on a teardown that has already begun.
    if (const platform::Window* main = env.app.window("main")) save_window_state(*main);
    quit_mpv(*env.state->mpv);
    call.responder.resolve(nullptr);
    env.app.exit(0);
}

nlohmann::ordered_json doh_info_value() {
    nlohmann::ordered_json providers = nlohmann::ordered_json::array();
    for (const auto& p : DOH_PROVIDERS)
        providers.push_back({{"id", p.id}, {"label", std::string(p.label)}});
    // ordered_json keeps the keys in this order: the current id first, then an array of
    // {"id","label"} in table order.
    return {{"provider", CURRENT_DOH_PROVIDER.load()}, {"providers", std::move(providers)}};
}

// appNative.dohInfo()
void cmd_doh_info(const CommandEnv&, platform::Invocation& call) {
    call.responder.resolve(doh_info_value());
}

// appNative.dohSet(id)
void cmd_doh_set(const CommandEnv&, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::uint8_t requested = args.byte("id");
    if (!args.ok()) return call.responder.reject(args.error());
    // Windows other than "main" change nothing. They are told the id currently in force.
    if (call.window_label != "main") return call.responder.resolve(CURRENT_DOH_PROVIDER.load());
    // An unknown id such as 7 becomes 1, while 0 (off) is kept as is.
    const std::uint8_t id = (requested == 0 || find_doh_provider(requested) != nullptr) ? requested : 1;
    set_doh_provider(id);
    // A failed write is ignored. The change still holds for this run, and the reply reports the id
    // in force.
    write_doh_provider_setting(id);
    call.responder.resolve(id);
}

// appNative.log(m), and the bridge's start-up line
void cmd_jurnal_pagina(const CommandEnv&, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::string message = args.string("mesaj");
    if (!args.ok()) return call.responder.reject(args.error());
    write_log_line(page_log_text(message));
    call.responder.resolve(nullptr);
}

// appNative.setFullscreen(on)
void cmd_set_fullscreen(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool on = args.boolean("on");
    if (!args.ok()) return call.responder.reject(args.error());
    if (platform::Window* w = env.app.window(call.window_label)) w->set_fullscreen(on);
    call.responder.resolve(nullptr);
}

// appNative.toggleFullscreen()
void cmd_toggle_fullscreen(const CommandEnv& env, platform::Invocation& call) {
    platform::Window* w = env.app.window(call.window_label);
    // With no window, or a fullscreen state that cannot be read, the next state is fullscreen on.
    const auto now = w != nullptr ? w->fullscreen_state() : std::nullopt;
    const bool next = now ? !*now : true;
    if (w != nullptr) w->set_fullscreen(next);
    // The reply carries the intended state even when no window was found to apply it.
    call.responder.resolve(next);
}

}  // namespace velora

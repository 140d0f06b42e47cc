#include "lib/command_table.hpp"

#include "lib/shell_commands.hpp"
#include "lib/update_commands.hpp"
#include "mpv/player_commands.hpp"
#include "net/net_commands.hpp"

#include <array>
#include <exception>

namespace velora {
namespace {

constexpr std::array<CommandEntry, 21> k_commands = {{
    {"mpv_play", Runs::task, WindowRule::any, cmd_mpv_play},
    {"mpv_stop", Runs::task, WindowRule::any, cmd_mpv_stop},
    {"mpv_pause", Runs::task, WindowRule::any, cmd_mpv_pause},
    {"mpv_set_pause", Runs::task, WindowRule::any, cmd_mpv_set_pause},
    {"mpv_seek", Runs::task, WindowRule::any, cmd_mpv_seek},
    {"mpv_osc", Runs::task, WindowRule::any, cmd_mpv_osc},
    {"mpv_volume", Runs::task, WindowRule::any, cmd_mpv_volume},
    {"mpv_stats", Runs::task, WindowRule::any, cmd_mpv_stats},
    {"mpv_position", Runs::task, WindowRule::any, cmd_mpv_position},
    {"mpv_set_rect", Runs::task, WindowRule::any, cmd_mpv_set_rect},
    {"controls_show", Runs::task, WindowRule::any, cmd_controls_show},
    {"net_fetch", Runs::task, WindowRule::own, cmd_net_fetch},
    {"set_allowed_host", Runs::task, WindowRule::own, cmd_set_allowed_host},
    {"update_check", Runs::task, WindowRule::main_only, cmd_update_check},
    {"update_install", Runs::task, WindowRule::main_only, cmd_update_install},
    {"app_exit", Runs::at_once, WindowRule::any, cmd_app_exit},
    {"doh_info", Runs::at_once, WindowRule::any, cmd_doh_info},
    {"doh_set", Runs::at_once, WindowRule::own, cmd_doh_set},
    {"jurnal_pagina", Runs::at_once, WindowRule::any, cmd_jurnal_pagina},
    {"set_fullscreen", Runs::at_once, WindowRule::own, cmd_set_fullscreen},
    {"toggle_fullscreen", Runs::at_once, WindowRule::own, cmd_toggle_fullscreen},
}};

// Bodies that refuse other windows do so after reading their arguments;
// until a body exists the refusal still comes first.
void run_body(const CommandEntry& entry, const CommandEnv& env, platform::Invocation& call) {
    if (entry.rule == WindowRule::main_only && call.window_label != "main") {
        call.responder.reject(std::string(k_refused_here));
        return;
    }
    // A body that throws ends in a failed call: on a worker or on the main
    // thread an escaping exception would end the whole program. (A reply
    // already sent stays the only one.)
    try {
        entry.body(env, call);
    } catch (const std::exception& e) {
        call.responder.reject(std::string(k_command_failed) + e.what());
    }
}

}  // namespace

std::span<const CommandEntry> command_table() { return k_commands; }

bool invoke_handler(const CommandEnv& env, platform::Invocation& call) {
    const CommandEntry* entry = nullptr;
    for (const auto& e : k_commands)
        if (e.name == call.command) entry = &e;
    if (entry == nullptr) return false;
    if (entry->runs == Runs::at_once) {
        run_body(*entry, env, call);
        return true;
    }
    env.spawn([entry, env, moved = std::move(call)]() mutable { run_body(*entry, env, moved); });
    return true;
}

}  // namespace velora

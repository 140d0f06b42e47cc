/*
 * Runs the updater's check and install as spawned tasks under the main_only window rule, turning
 * each result into a rejection or an answer.
 */
#include "app/update_commands.hpp"

#include "updater/updater.hpp"

#include <array>

namespace velora {
namespace {

constexpr std::array<Command<const CommandEnv>, 2> k_update_commands = {{
    {"update_check", Runs::task, WindowRule::main_only, cmd_update_check},
    {"update_install", Runs::task, WindowRule::main_only, cmd_update_install},
}};

}  // namespace

std::span<const Command<const CommandEnv>> update_commands() { return k_update_commands; }

void cmd_update_check(const CommandEnv& env, Invocation& call) {
    const auto r = update_check(env.app.context().updater);
    if (r.error) return call.responder.reject(*r.error);
    // An error is checked first and always rejects; no update available resolves with null.
    if (!r.update) return call.responder.resolve(nullptr);
    call.responder.resolve(to_json(*r.update));
}

void cmd_update_install(const CommandEnv& env, Invocation& call) {
    platform::Application& app = env.app;
    const auto r = update_install(app.context().updater, *env.state->player.mpv,
                                  [&app](int percent) { app.emit("update://progress", percent); });
    if (r.error) return call.responder.reject(*r.error);
    call.responder.resolve(nullptr);
}

}  // namespace velora

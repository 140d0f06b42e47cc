/*
 * Bodies of the update check and install commands. Both call the updater kept in the application
 * context and pass its error through as a rejection.
 */
#include "lib/update_commands.hpp"

#include "lib/updater/updater.hpp"

namespace velora {

void cmd_update_check(const CommandEnv& env, platform::Invocation& call) {
    const auto r = update_check(env.app.context().updater);
    // An error takes priority; a check that finds no update resolves with null.
    if (r.error) return call.responder.reject(*r.error);
    if (!r.update) return call.responder.resolve(nullptr);
    call.responder.resolve(to_json(*r.update));
}

void cmd_update_install(const CommandEnv& env, platform::Invocation& call) {
    platform::Application& app = env.app;
    const auto r = update_install(app.context().updater, *env.state->mpv,
                                  [&app](int percent) { app.emit("update://progress", percent); });
    if (r.error) return call.responder.reject(*r.error);
    call.responder.resolve(nullptr);
}

}  // namespace velora

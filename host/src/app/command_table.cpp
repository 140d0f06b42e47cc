/*
 * Gathers each feature's command list into one static table, binding each command to the part of
 * the shared environment its body takes, and dispatches page calls by name either on the calling
 * thread or as a spawned task.
 */
#include "app/command_table.hpp"

#include "app/shell_commands.hpp"
#include "app/update_commands.hpp"
#include "mpv/player_commands.hpp"
#include "net/net_commands.hpp"

#include <vector>

namespace velora {
namespace {

// Adds a feature's commands; `reach` picks out of the environment what that
// feature's bodies take.
template <class Env, class Reach>
void add_commands(std::vector<CommandEntry>& table, std::span<const Command<Env>> commands, Reach reach) {
    for (const Command<Env>& c : commands)
        table.push_back({c.name, c.runs, [&c, reach](const CommandEnv& env, Invocation& call) {
                             run_command(c, reach(env), call);
                         }});
}

const std::vector<CommandEntry>& all_commands() {
    // Built once, on the first lookup; later calls reuse it.
    static const std::vector<CommandEntry> table = [] {
        std::vector<CommandEntry> t;
        add_commands(t, player_commands(), [](const CommandEnv& env) -> PlayerState& { return env.state->player; });
        add_commands(t, net_commands(), [](const CommandEnv& env) -> MpvHandle& { return *env.state->player.mpv; });
        add_commands(t, update_commands(), [](const CommandEnv& env) -> const CommandEnv& { return env; });
        add_commands(t, shell_commands(), [](const CommandEnv& env) -> const CommandEnv& { return env; });
        return t;
    }();
    return table;
}

}  // namespace

std::span<const CommandEntry> command_table() { return all_commands(); }

bool invoke_handler(const CommandEnv& env, Invocation& call) {
    const CommandEntry* entry = nullptr;
    for (const auto& e : all_commands())
        if (e.name == call.command) entry = &e;
    if (entry == nullptr) return false;
    if (entry->runs == Runs::at_once) {
        entry->run(env, call);
        return true;
    }
    env.spawn([entry, env, moved = std::move(call)]() mutable { entry->run(env, moved); });
    return true;
}

}  // namespace velora

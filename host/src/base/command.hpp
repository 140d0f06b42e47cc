#pragma once
// The command types a feature registers its commands with: how a command
// runs, which windows it serves, and its body over what the feature reaches.
// Whoever dispatches (the program's command table, a feature's own tests)
// hands each body its environment.
#include "base/invocation.hpp"

#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace velora {

enum class Runs { at_once, task };

// Which windows a command serves fully.
enum class WindowRule {
    any,        // takes no notice of the calling window
    main_only,  // refused elsewhere with the refusal text
    own,        // the body applies its own rule to the calling window
};

inline constexpr std::string_view k_refused_here = "comandă indisponibilă din această fereastră";
// Followed by the reason, when a command's body failed in an unforeseen way.
inline constexpr std::string_view k_command_failed = "comanda a eșuat: ";

// One command as its feature lists it. `Env` is what the body reaches: the
// player for the player commands, the whole application for the shell's.
template <class Env>
struct Command {
    std::string_view name;
    Runs runs;
    WindowRule rule;
    void (*body)(Env& env, Invocation& call);
};

// The command named `name` (matched exactly), or nullptr.
template <class Env>
const Command<Env>* find_command(std::span<const Command<Env>> commands, std::string_view name) {
    for (const auto& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// Runs the body under the command's window rule. Bodies that refuse other
// windows do so after reading their arguments; until a body exists the
// refusal still comes first.
template <class Env>
void run_command(const Command<Env>& command, Env& env, Invocation& call) {
    if (command.rule == WindowRule::main_only && call.window_label != "main") {
        call.responder.reject(std::string(k_refused_here));
        return;
    }
    // A body that throws ends in a failed call: on a worker or on the main
    // thread an escaping exception would end the whole program. (A reply
    // already sent stays the only one.)
    try {
        command.body(env, call);
    } catch (const std::exception& e) {
        call.responder.reject(std::string(k_command_failed) + e.what());
    }
}

}  // namespace velora

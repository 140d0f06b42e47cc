#pragma once
#include "lib/app_state.hpp"
#include "platform/application.hpp"
#include "platform/invocation.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace velora {

// What a command body may reach.
struct CommandEnv {
    platform::Application& app;
    std::shared_ptr<AppState> state;
    // Starts a task on the async runtime; never blocks.
    std::function<void(std::function<void()>)> spawn;
};

enum class Runs { at_once, task };

// Which windows a command serves fully.
enum class WindowRule {
    any,        // takes no notice of the calling window
    main_only,  // refused elsewhere with the refusal text
    own,        // the body applies its own rule to the calling window
};

using CommandBody = void (*)(const CommandEnv&, platform::Invocation&);

struct CommandEntry {
    std::string_view name;
    Runs runs;
    WindowRule rule;
    CommandBody body;
};

inline constexpr std::string_view k_refused_here = "comandă indisponibilă din această fereastră";
// Followed by the reason, when a command's body failed in an unforeseen way.
inline constexpr std::string_view k_command_failed = "comanda a eșuat: ";

// The program's 21 commands.
std::span<const CommandEntry> command_table();

// Runs the named command: at once for the immediate ones, as a task for the
// others. False when the name is not in the table (matched exactly).
bool invoke_handler(const CommandEnv& env, platform::Invocation& call);

}  // namespace velora

#pragma once
#include "app/app_state.hpp"
#include "base/command.hpp"
#include "platform/application.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace velora {

// What the program's commands may reach; each feature's commands get their
// part of it.
struct CommandEnv {
    platform::Application& app;
    std::shared_ptr<AppState> state;
    // Starts a task on the async runtime; never blocks.
    std::function<void(std::function<void()>)> spawn;
};

// One of the program's commands: a feature's command bound to the part of
// the environment that feature reaches.
struct CommandEntry {
    std::string_view name;
    Runs runs;
    // The command's window rule, then its body.
    std::function<void(const CommandEnv&, Invocation&)> run;
};

// The program's 21 commands, gathered from the features that register them.
std::span<const CommandEntry> command_table();

// Runs the named command: at once for the immediate ones, as a task for the
// others. False when the name is not in the table (matched exactly).
bool invoke_handler(const CommandEnv& env, Invocation& call);

}  // namespace velora

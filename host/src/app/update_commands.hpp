#pragma once
#include "app/command_table.hpp"

#include <span>

namespace velora {

// appNative.checkUpdate() and appNative.installUpdate(onProgress).
void cmd_update_check(const CommandEnv& env, Invocation& call);
void cmd_update_install(const CommandEnv& env, Invocation& call);

// The two above: tasks, refused outside the main window.
std::span<const Command<const CommandEnv>> update_commands();

}  // namespace velora

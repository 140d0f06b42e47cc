/*
 * Declares the two update command bodies, which the table runs as tasks for the main window only.
 */
#pragma once
#include "lib/command_table.hpp"

namespace velora {

// appNative.checkUpdate() and appNative.installUpdate(onProgress).
void cmd_update_check(const CommandEnv& env, platform::Invocation& call);
void cmd_update_install(const CommandEnv& env, platform::Invocation& call);

}  // namespace velora

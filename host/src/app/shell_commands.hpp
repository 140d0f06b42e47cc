#pragma once
#include "app/command_table.hpp"

#include <span>

namespace velora {

// Bodies of the immediate commands; each answers the call exactly once.
void cmd_app_exit(const CommandEnv& env, Invocation& call);
void cmd_doh_info(const CommandEnv& env, Invocation& call);
void cmd_doh_set(const CommandEnv& env, Invocation& call);
void cmd_jurnal_pagina(const CommandEnv& env, Invocation& call);
void cmd_set_fullscreen(const CommandEnv& env, Invocation& call);
void cmd_toggle_fullscreen(const CommandEnv& env, Invocation& call);

// The six above, every one answered at once.
std::span<const Command<const CommandEnv>> shell_commands();

// {"provider":N,"providers":[{"id":1,"label":"Cloudflare"},...]}
nlohmann::ordered_json doh_info_value();

}  // namespace velora

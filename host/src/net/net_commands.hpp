#pragma once
#include "lib/command_table.hpp"
#include "net/guarded_fetch.hpp"

namespace velora {

// net_fetch (no page caller; kept for completeness) and
// appNative.setAllowedHost(h).
void cmd_net_fetch(const CommandEnv& env, platform::Invocation& call);
void cmd_set_allowed_host(const CommandEnv& env, platform::Invocation& call);

// mpvNative.play(url, live): the guard decides before anything is posted.
void cmd_mpv_play(const CommandEnv& env, platform::Invocation& call);

// The guard's verdict on a stream address for the external player; the
// resolvers are those of the guarded fetch.
bool stream_allowed(std::string_view url, const FetchResolvers& resolvers, std::string& posted_url);

}  // namespace velora

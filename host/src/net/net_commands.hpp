#pragma once
#include "base/command.hpp"
#include "mpv/mpv_handle.hpp"
#include "net/guarded_fetch.hpp"

#include <span>

namespace velora {

// net_fetch (no page caller; kept for completeness) and
// appNative.setAllowedHost(h). Neither reaches the player.
void cmd_net_fetch(MpvHandle& player, Invocation& call);
void cmd_set_allowed_host(MpvHandle& player, Invocation& call);

// mpvNative.play(url, live): the guard decides before anything is posted.
void cmd_mpv_play(MpvHandle& player, Invocation& call);

// The three above; what they reach is the player mpv_play posts to.
std::span<const Command<MpvHandle>> net_commands();

// The guard's verdict on a stream address for the external player; the
// resolvers are those of the guarded fetch.
bool stream_allowed(std::string_view url, const FetchResolvers& resolvers, std::string& posted_url);

}  // namespace velora

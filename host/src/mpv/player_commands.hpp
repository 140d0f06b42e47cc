#pragma once
#include "base/command.hpp"
#include "mpv/player_state.hpp"

#include <span>

namespace velora {

// Bodies of the external-player commands (mpvNative.stop, pause, setPaused,
// seek, osc, volume, stats, position; the bridge's rectangle report and the
// controls bar's request).
void cmd_mpv_stop(PlayerState& player, Invocation& call);
void cmd_mpv_pause(PlayerState& player, Invocation& call);
void cmd_mpv_set_pause(PlayerState& player, Invocation& call);
void cmd_mpv_seek(PlayerState& player, Invocation& call);
void cmd_mpv_osc(PlayerState& player, Invocation& call);
void cmd_mpv_volume(PlayerState& player, Invocation& call);
void cmd_mpv_stats(PlayerState& player, Invocation& call);
void cmd_mpv_position(PlayerState& player, Invocation& call);
void cmd_mpv_set_rect(PlayerState& player, Invocation& call);
void cmd_controls_show(PlayerState& player, Invocation& call);

// The ten above, every one a task that serves any window.
std::span<const Command<PlayerState>> player_commands();

}  // namespace velora

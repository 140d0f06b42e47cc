#pragma once
#include "lib/command_table.hpp"

namespace velora {

// Bodies of the external-player commands (mpvNative.stop, pause, setPaused,
// seek, osc, volume, stats, position; the bridge's rectangle report and the
// controls bar's request).
void cmd_mpv_stop(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_pause(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_set_pause(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_seek(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_osc(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_volume(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_stats(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_position(const CommandEnv& env, platform::Invocation& call);
void cmd_mpv_set_rect(const CommandEnv& env, platform::Invocation& call);
void cmd_controls_show(const CommandEnv& env, platform::Invocation& call);

}  // namespace velora

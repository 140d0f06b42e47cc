/*
 * Maps the page's ten player commands to bodies that either post an MpvCmd to the controller or
 * read player properties, and answer each call through its responder. A posting command resolves
 * with whether the controller queued the command, so a missing controller gives false rather than
 * a rejection. Commands that take arguments read them all through one ArgReader and reject with
 * its error before posting or storing anything. The rectangle and controls commands update the
 * shared PlayerState and refresh the OSD margins from the player only when the picture is shown.
 */
#include "mpv/player_commands.hpp"

#include "base/command_args.hpp"
#include "mpv/player_queries.hpp"

#include <algorithm>
#include <array>

namespace velora {
namespace {

// Resolves with the boolean from send_mpv_command: true only when queued, false when there is no
// controller or it has gone.
void post(PlayerState& player, Invocation& call, MpvCmd command) {
    call.responder.resolve(send_mpv_command(*player.mpv, std::move(command)));
}

// Only a value is stored, so a failed query (no controller, time-out, or a report
// margins_from_dimensions refuses) keeps the last good margins.
void refresh_margins(PlayerState& player) {
    if (auto m = osd_margins(*player.mpv)) player.osd_margins.set(*m);
}

constexpr std::array<Command<PlayerState>, 10> k_player_commands = {{
    {"mpv_stop", Runs::task, WindowRule::any, cmd_mpv_stop},
    {"mpv_pause", Runs::task, WindowRule::any, cmd_mpv_pause},
    {"mpv_set_pause", Runs::task, WindowRule::any, cmd_mpv_set_pause},
    {"mpv_seek", Runs::task, WindowRule::any, cmd_mpv_seek},
    {"mpv_osc", Runs::task, WindowRule::any, cmd_mpv_osc},
    {"mpv_volume", Runs::task, WindowRule::any, cmd_mpv_volume},
    {"mpv_stats", Runs::task, WindowRule::any, cmd_mpv_stats},
    {"mpv_position", Runs::task, WindowRule::any, cmd_mpv_position},
    {"mpv_set_rect", Runs::task, WindowRule::any, cmd_mpv_set_rect},
    {"controls_show", Runs::task, WindowRule::any, cmd_controls_show},
}};

}  // namespace

std::span<const Command<PlayerState>> player_commands() { return k_player_commands; }

void cmd_mpv_stop(PlayerState& player, Invocation& call) { post(player, call, mpv_cmd::Stop{}); }

void cmd_mpv_pause(PlayerState& player, Invocation& call) { post(player, call, mpv_cmd::TogglePause{}); }

void cmd_mpv_set_pause(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool paused = args.boolean("paused");
    // Every argument is read before this one check, so nothing is posted when any of them is
    // missing or of the wrong type.
    if (!args.ok()) return call.responder.reject(args.error());
    post(player, call, mpv_cmd::SetPause{paused});
}

void cmd_mpv_seek(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const double secs = args.number("secs");
    const bool absolute = args.boolean("absolute");
    if (!args.ok()) return call.responder.reject(args.error());
    post(player, call, mpv_cmd::Seek{absolute, secs});
}

void cmd_mpv_osc(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    std::string mode = args.string("mode");
    if (!args.ok()) return call.responder.reject(args.error());
    post(player, call, mpv_cmd::Osc{std::move(mode)});
}

void cmd_mpv_volume(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const double value = args.number("value");
    if (!args.ok()) return call.responder.reject(args.error());
    // The Volume field expects 0..100: a request for 150 posts 100, and one for -5 posts 0.
    post(player, call, mpv_cmd::Volume{std::clamp(value, 0.0, 100.0)});
}

void cmd_mpv_stats(PlayerState& player, Invocation& call) {
    // Each of the three property reads may wait its full time-out, so a stalled player can hold
    // this call for about 1.5 seconds.
    call.responder.resolve(player_stats(*player.mpv));
}

void cmd_mpv_position(PlayerState& player, Invocation& call) {
    call.responder.resolve(player_position(*player.mpv));
}

void cmd_mpv_set_rect(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const VideoRect rect{args.number("fx"), args.number("fy"), args.number("fw"), args.number("fh"),
                         args.boolean("visible")};
    if (!args.ok()) return call.responder.reject(args.error());
    // The rectangle is stored even when hidden; only a visible one triggers a margins query.
    player.video_rect.set(rect);
    if (rect.visible) refresh_margins(player);
    call.responder.resolve(nullptr);
}

void cmd_controls_show(PlayerState& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool on = args.boolean("on");
    if (!args.ok()) return call.responder.reject(args.error());
    // Turning the controls off leaves the stored margins as they are.
    if (on) refresh_margins(player);
    call.responder.resolve(nullptr);
}

}  // namespace velora

#include "mpv/player_commands.hpp"

#include "lib/command_args.hpp"
#include "mpv/player_queries.hpp"

#include <algorithm>

namespace velora {
namespace {

void post(const CommandEnv& env, platform::Invocation& call, MpvCmd command) {
    call.responder.resolve(send_mpv_command(*env.state->mpv, std::move(command)));
}

void refresh_margins(const CommandEnv& env) {
    if (auto m = osd_margins(*env.state->mpv)) env.state->osd_margins.set(*m);
}

}  // namespace

void cmd_mpv_stop(const CommandEnv& env, platform::Invocation& call) { post(env, call, mpv_cmd::Stop{}); }

void cmd_mpv_pause(const CommandEnv& env, platform::Invocation& call) { post(env, call, mpv_cmd::TogglePause{}); }

void cmd_mpv_set_pause(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool paused = args.boolean("paused");
    if (!args.ok()) return call.responder.reject(args.error());
    post(env, call, mpv_cmd::SetPause{paused});
}

void cmd_mpv_seek(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const double secs = args.number("secs");
    const bool absolute = args.boolean("absolute");
    if (!args.ok()) return call.responder.reject(args.error());
    post(env, call, mpv_cmd::Seek{absolute, secs});
}

void cmd_mpv_osc(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    std::string mode = args.string("mode");
    if (!args.ok()) return call.responder.reject(args.error());
    post(env, call, mpv_cmd::Osc{std::move(mode)});
}

void cmd_mpv_volume(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const double value = args.number("value");
    if (!args.ok()) return call.responder.reject(args.error());
    post(env, call, mpv_cmd::Volume{std::clamp(value, 0.0, 100.0)});
}

void cmd_mpv_stats(const CommandEnv& env, platform::Invocation& call) {
    call.responder.resolve(player_stats(*env.state->mpv));
}

void cmd_mpv_position(const CommandEnv& env, platform::Invocation& call) {
    call.responder.resolve(player_position(*env.state->mpv));
}

void cmd_mpv_set_rect(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const VideoRect rect{args.number("fx"), args.number("fy"), args.number("fw"), args.number("fh"),
                         args.boolean("visible")};
    if (!args.ok()) return call.responder.reject(args.error());
    env.state->video_rect.set(rect);
    if (rect.visible) refresh_margins(env);
    call.responder.resolve(nullptr);
}

void cmd_controls_show(const CommandEnv& env, platform::Invocation& call) {
    ArgReader args(call.args, call.command);
    const bool on = args.boolean("on");
    if (!args.ok()) return call.responder.reject(args.error());
    if (on) refresh_margins(env);
    call.responder.resolve(nullptr);
}

}  // namespace velora

/*
 * Registers the network commands and runs them against the mpv player handle: net_fetch performs a
 * guarded fetch for the main window and returns its status, body and final URL; set_allowed_host
 * changes the one host exempted from the internal-address checks; mpv_play posts a stream to the
 * player. Before posting, stream_allowed parses the URL, limits the scheme, applies that
 * exemption, and otherwise refuses internal hosts or hosts resolving to internal addresses.
 */
#include "net/net_commands.hpp"

#include "base/command_args.hpp"
#include "base/diagnostic_log.hpp"
#include "base/utf8.hpp"
#include "mpv/mpv_handle.hpp"
#include "net/address_guard.hpp"
#include "net/web_url.hpp"

#include <array>

namespace velora {
namespace {

constexpr std::array<Command<MpvHandle>, 3> k_net_commands = {{
    {"mpv_play", Runs::task, WindowRule::any, cmd_mpv_play},
    {"net_fetch", Runs::task, WindowRule::own, cmd_net_fetch},
    {"set_allowed_host", Runs::task, WindowRule::own, cmd_set_allowed_host},
}};

}  // namespace

std::span<const Command<MpvHandle>> net_commands() { return k_net_commands; }

void cmd_net_fetch(MpvHandle&, Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::string url = args.string("url");
    if (!args.ok()) return call.responder.reject(args.error());
    FetchOptions options;
    // An absent or JSON-null options field keeps default FetchOptions; a present one that fails to
    // parse is rejected with the parser's reason.
    if (const auto it = call.args.find("options"); it != call.args.end() && !it->is_null()) {
        std::string reason;
        auto read = fetch_options_from_json(*it, reason);
        if (!read) return call.responder.reject("invalid args `options` for command `net_fetch`: " + reason);
        options = std::move(*read);
    }
    // The window is checked after the arguments, so argument errors reach any caller while only
    // the main window gets a fetch.
    if (call.window_label != "main") return call.responder.reject(std::string(k_refused_here));
    auto outcome = guarded_fetch(url, options);
    if (auto* err = std::get_if<std::string>(&outcome)) return call.responder.reject(*err);
    auto& r = std::get<FetchResult>(outcome);
    nlohmann::ordered_json out;
    out["status"] = r.status;
    // The body goes through lossy_utf8 so the JSON reply always holds valid UTF-8, whatever bytes
    // the server sent.
    out["body"] = lossy_utf8(r.body);
    out["url"] = r.url;
    call.responder.resolve(std::move(out));
}

void cmd_set_allowed_host(MpvHandle&, Invocation& call) {
    ArgReader args(call.args, call.command);
    const auto host = args.optional_string("host");
    if (!args.ok()) return call.responder.reject(args.error());
    // Another window may not change what the main window's page exempts.
    if (call.window_label != "main") return call.responder.reject(nullptr);
    // A missing host clears the exemption; any given string, even an empty one, replaces it.
    if (host) set_allowed_host(std::string_view(*host));
    else set_allowed_host(std::nullopt);
    call.responder.resolve(nullptr);
}

bool stream_allowed(std::string_view url, const FetchResolvers& resolvers, std::string& posted_url) {
    const std::optional<std::string> allowed = allowed_host();
    const WebUrl u = WebUrl::parse(url);
    if (!u.ok()) return false;
    // Any other scheme, file included, is refused before the host is looked at.
    static constexpr std::array<std::string_view, 5> k_schemes = {"http", "rtsp", "rtmp", "https", "rtmps"};
    if (std::find(k_schemes.begin(), k_schemes.end(), u.scheme()) == k_schemes.end()) return false;
    if (u.host().empty() || !u.handle()) return false;
    // The player gets the address the guard tested, not the text the page
    // sent: the two could name different hosts.
    posted_url = u.serialize();
    // The exempted host is compared with the normalised host, and it skips both the host-name
    // check and address resolution.
    if (allowed && *allowed == u.host()) return true;
    if (is_internal_host(u.host())) return false;
    std::vector<IpAddress> addresses;
    // A non-empty DNS-over-HTTPS answer is used alone; the system resolver is asked only when it
    // yields nothing.
    if (auto doh = resolvers.doh(u.host()); doh && !doh->empty()) {
        addresses.assign(doh->begin(), doh->end());
    } else {
        addresses = resolvers.system(u.host(), u.port_or_default());
        // A name no resolver knows reaches no address the player could open.
        if (addresses.empty() && !parse_ip_literal(u.host()).has_value() && u.host().front() != '[') return false;
    }
    // One internal address among several is enough to refuse the whole URL.
    for (const auto& a : addresses)
        if (is_internal_ip(a)) return false;
    return true;
}

void cmd_mpv_play(MpvHandle& player, Invocation& call) {
    ArgReader args(call.args, call.command);
    const std::string url = args.string("url");
    const bool live = args.optional_boolean("live").value_or(false);
    if (!args.ok()) return call.responder.reject(args.error());
    std::string posted;
    if (!stream_allowed(url, default_fetch_resolvers(), posted)) {
        write_log_line("[ssrf] redare respinsă pentru host intern: " + url);
        // A refusal resolves with false rather than rejecting, so the page receives an ordinary
        // result.
        return call.responder.resolve(false);
    }
    write_log_line(std::string("[play] live=") + (live ? "true" : "false") + " " + url);
    call.responder.resolve(send_mpv_command(player, mpv_cmd::Play{live, std::move(posted)}));
}

}  // namespace velora

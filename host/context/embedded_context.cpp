/*
 * Assembles the application context from build-time constants and generated embedded data:
 * identity, base page policy, updater settings, a computed icon, the asset table and the page
 * scripts.
 */
#include "build_config.hpp"
#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"

namespace velora {
namespace {

// script-src holds only 'self' here; html_policy adds the bundle hash when a page is served.
constexpr std::string_view k_policy =
    "default-src 'self'; img-src 'self' http: https: data: blob:; media-src 'self' http: https: blob:; "
    "connect-src 'self' http: https: velorafetch:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
    "object-src 'none'; frame-ancestors 'none'";

// A plain opaque tile: the window manager shows it where no theme icon fits.
constexpr WindowIcon make_icon() {
    WindowIcon icon{};
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        const std::size_t px = i / 4;
        // Pixels within three of any side of the 32 by 32 tile (rows or columns 0 to 2 and 29 to
        // 31) take the edge colour, and every pixel is fully opaque; the 32 must match
        // WindowIcon::k_size.
        const bool edge = px % 32 < 3 || px % 32 > 28 || px / 32 < 3 || px / 32 > 28;
        icon.rgba[i] = edge ? 0x1E : 0x5B;
        icon.rgba[i + 1] = edge ? 0x2A : 0x8C;
        icon.rgba[i + 2] = edge ? 0x44 : 0xFF;
        icon.rgba[i + 3] = 0xFF;
    }
    return icon;
}

}  // namespace

AppContext build_app_context() {
    return AppContext{
        .identity = {"Velora Player", "1.0.29", "com.velora.player"},
        .content_security_policy = k_policy,
        .updater = {build_config::update_endpoint, build_config::update_pubkey},
        .icon = make_icon(),
        .assets = AssetTable({embedded::k_page_files, embedded::k_page_file_count}),
        .script_hash = embedded::k_script_hash,
        .permissions = {},
        .page_api_script = embedded::k_page_api_script,
        .page_bridge_script = embedded::k_page_bridge_script,
    };
}

}  // namespace velora

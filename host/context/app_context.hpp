#pragma once
#include "context/asset_table.hpp"
#include "context/permission_table.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velora {

struct AppIdentity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
};

struct UpdaterSettings {
    std::string_view endpoint;  // https, path "/desktop/latest.json"
    std::string_view pubkey;    // base64 of the minisign public-key file
};

struct WindowIcon {
    static constexpr int k_size = 32;
    std::array<std::uint8_t, k_size * k_size * 4> rgba;
};

// Everything fixed when the program is built that the framework needs.
struct AppContext {
    AppIdentity identity;
    // The policy of every served HTML page, before the script hash is added.
    std::string_view content_security_policy;
    UpdaterSettings updater;
    WindowIcon icon;
    AssetTable assets;
    std::string_view script_hash;  // 'sha256-...' of the script bundle
    PermissionTable permissions;
    std::string_view page_api_script;
    std::string_view page_bridge_script;

    // The policy header of an HTML page: the bundle's hash joins script-src.
    [[nodiscard]] std::string html_policy() const;
};

AppContext build_app_context();

// Adds `source` to the script-src directive of `policy` (creating it when absent).
std::string add_script_source(std::string_view policy, std::string_view source);

}  // namespace velora

#pragma once
// The update commands' work: ask the release feed for a newer version,
// download its package with progress, verify its minisign signature and
// swap the new program directory in.
#include "context/app_context.hpp"
#include "mpv/mpv_handle.hpp"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// A newer release, as update_check answers it.
struct UpdateInfo {
    std::string version;  // as the feed writes it
    std::string notes;    // "" when the feed has none
};

// {"version": ..., "notes": ...} in this order.
nlohmann::ordered_json to_json(const UpdateInfo& info);

inline constexpr std::string_view k_running_version = "1.0.29";
inline constexpr std::string_view k_no_update = "no update";
inline constexpr std::string_view k_install_running = "an update is already being installed";
// A build given no release feed and no key (a release build by default).
inline constexpr std::string_view k_updates_not_configured = "updates are not configured in this build";

// Where the running program's file is, read once from a link that follows
// the file itself (/proc/self/exe). After an install the link names the
// removed old directory, so a reading taken then would aim the next install
// of the same run at nothing.
class InstalledProgram {
public:
    explicit InstalledProgram(const std::filesystem::path& link = "/proc/self/exe");
    // None when the link could not be read.
    [[nodiscard]] const std::optional<std::filesystem::path>& file() const { return m_file; }

private:
    std::optional<std::filesystem::path> m_file;
};

// This process's program, read on first use; the program asks for it at start.
const InstalledProgram& installed_program();

// What the updater needs beyond the build's endpoint and key.
struct UpdateOptions {
    std::string running_version{k_running_version};
    // The running program's file; its directory is what an install replaces.
    // Empty: installed_program().
    std::filesystem::path program;
    // Certificates to trust instead of the system's store (a PEM file);
    // empty in the program, set by tests to their own authority.
    std::string ca_file;
};

struct UpdateCheckResult {
    std::optional<std::string> error;  // set: the check failed with this text
    std::optional<UpdateInfo> update;  // none (and no error): no newer release
};

struct UpdateInstallResult {
    std::optional<std::string> error;  // none: installed
};

// Receives each download percentage (0 to 100) to send as "update://progress".
using UpdateProgress = std::function<void(int percent)>;

// The body of the page's checkUpdate: one feed request.
UpdateCheckResult update_check(const UpdaterSettings& settings, const UpdateOptions& options = {});

// The body of the page's installUpdate: a fresh feed request, the download,
// the signature check, then the player is quit and the directory swapped.
// Refused at once while another install of this process runs: a second swap
// racing the first could leave a broken installation.
UpdateInstallResult update_install(const UpdaterSettings& settings, MpvHandle& mpv, const UpdateProgress& progress,
                                   const UpdateOptions& options = {});

}  // namespace velora

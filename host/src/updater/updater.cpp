/*
 * Runs update checks and installs for the player. Both public entry points first build an Updater
 * from the settings and options, then call check. check fetches and reads the release feed, and
 * yields an Offer only when the feed's version is newer than the running one and names an https
 * package. update_check returns the offer's info. update_install runs one at a time, checks the
 * install directory, downloads the package with progress, verifies its minisign signature, quits
 * mpv and installs the package beside the running program.
 */
#include "updater/updater.hpp"

#include "updater/download_progress.hpp"
#include "updater/installer.hpp"
#include "updater/minisign.hpp"
#include "updater/release_feed.hpp"
#include "updater/transport.hpp"

#include <mutex>
#include <variant>

namespace velora {
namespace {

using namespace updater;

// A feed is a few hundred bytes; a package holds the whole program.
constexpr std::size_t k_max_feed_bytes = 1U << 20;
// The feed is capped at 1 MiB and the package at 512 MiB.
constexpr std::size_t k_max_package_bytes = 512U << 20;

// This mutex is shared by the whole process. update_install only tries it, so a second install at
// the same time returns k_install_running instead of waiting.
std::mutex g_install_running;

struct Updater {
    std::string endpoint;
    PublicKey key;
    SemVer running;
    std::string user_agent;
    std::string ca_file;
};

struct Offer {
    UpdateInfo info;
    PackageRef package;
};

// An error means the check failed, an offer means there is an update, and neither means there is
// nothing to offer.
struct CheckStep {
    std::optional<std::string> error;
    std::optional<Offer> offer;
};

std::variant<Updater, std::string> build_updater(const UpdaterSettings& settings, const UpdateOptions& options) {
    // Nothing to ask and no key to trust: no request is made at all.
    if (settings.endpoint.empty() && settings.pubkey.empty()) return std::string(k_updates_not_configured);
    if (!is_https_url(settings.endpoint))
        return "the update endpoint is not an https address: " + std::string(settings.endpoint);
    auto key = parse_public_key(settings.pubkey);
    if (!key) return std::string("the update public key is not a minisign public key");
    auto running = parse_semver(options.running_version);
    if (!running) return "the running version is not a semantic version: " + options.running_version;
    // The user agent is the running version behind a fixed prefix, for example
    // "VeloraPlayer/1.4.0".
    return Updater{std::string(settings.endpoint), *key, *running, "VeloraPlayer/" + options.running_version,
                   options.ca_file};
}

CheckStep check(const Updater& u) {
    auto answer = http_get(GetRequest{
        .url = u.endpoint,
        .user_agent = u.user_agent,
        .accept = "application/json",
        .ca_file = u.ca_file,
        .total_timeout = k_feed_timeout,
        .max_body = k_max_feed_bytes,
        .on_chunk = {},
    });
    if (const auto* error = std::get_if<std::string>(&answer))
        return {"the release feed could not be fetched: " + *error, std::nullopt};
    const auto& response = std::get<HttpResponse>(answer);
    // A 204 answer has no feed and means there is no update.
    if (response.status == 204) return {};
    if (response.status < 200 || response.status > 299)
        return {"the release feed request failed with status: " + std::to_string(response.status), std::nullopt};

    auto read = read_release_feed(response.body);
    if (const auto* fault = std::get_if<FeedFault>(&read)) return {std::string(to_string(*fault)), std::nullopt};
    auto& release = std::get<Release>(read);
    // When the release is not newer, any fault in its package entry is ignored.
    if (!is_newer(release.semver, u.running)) return {};
    if (const auto* fault = std::get_if<FeedFault>(&release.package))
        return {std::string(to_string(*fault)), std::nullopt};
    auto& package = std::get<PackageRef>(release.package);
    // The feed's package address is checked again here, because only the endpoint was checked when
    // the Updater was built.
    if (!is_https_url(package.url)) return {"the package address is not an https address: " + package.url, std::nullopt};
    return {std::nullopt, Offer{{release.version, release.notes}, std::move(package)}};
}

std::optional<std::filesystem::path> program_path(const UpdateOptions& options) {
    // An explicit program path wins; otherwise the target of the installed program's link is used.
    if (!options.program.empty()) return options.program;
    return installed_program().file();
}

}  // namespace

// When the link cannot be read, m_file keeps its default value.
InstalledProgram::InstalledProgram(const std::filesystem::path& link) {
    std::error_code ec;
    auto file = std::filesystem::read_symlink(link, ec);
    if (!ec) m_file = std::move(file);
}

const InstalledProgram& installed_program() {
    // The object is built on the first call and shared by every later one.
    static const InstalledProgram program;
    return program;
}

nlohmann::ordered_json to_json(const UpdateInfo& info) {
    nlohmann::ordered_json j;
    j["version"] = info.version;
    j["notes"] = info.notes;
    return j;
}

UpdateCheckResult update_check(const UpdaterSettings& settings, const UpdateOptions& options) {
    auto built = build_updater(settings, options);
    if (auto* error = std::get_if<std::string>(&built)) return {std::move(*error), std::nullopt};
    auto step = check(std::get<Updater>(built));
    if (step.error) return {std::move(step.error), std::nullopt};
    if (!step.offer) return {};
    return {std::nullopt, std::move(step.offer->info)};
}

UpdateInstallResult update_install(const UpdaterSettings& settings, MpvHandle& mpv, const UpdateProgress& progress,
                                   const UpdateOptions& options) {
    // The lock is held until the function returns, which covers the download and the install.
    std::unique_lock running(g_install_running, std::try_to_lock);
    if (!running.owns_lock()) return {std::string(k_install_running)};

    auto built = build_updater(settings, options);
    if (auto* error = std::get_if<std::string>(&built)) return {std::move(*error)};
    const Updater& u = std::get<Updater>(built);
    auto step = check(u);
    if (step.error) return {std::move(step.error)};
    if (!step.offer) return {std::string(k_no_update)};

    const auto program = program_path(options);
    if (!program) return {std::string("the running program's file cannot be found")};
    const auto install_dir = program->parent_path();
    // Found out before the download, so a directory that cannot be
    // replaced costs neither the download nor the running player.
    if (auto f = check_install_target(install_dir)) return {f->text()};

    // The counter outlives the transfer, because the on_chunk lambda captures it by reference.
    DownloadProgress counter(progress);
    auto answer = http_get(GetRequest{
        .url = step.offer->package.url,
        .user_agent = u.user_agent,
        .accept = {},
        .ca_file = u.ca_file,
        .total_timeout = {},
        .max_body = k_max_package_bytes,
        .on_chunk = [&counter](std::size_t length, std::optional<std::uint64_t> total) {
            counter.on_chunk(length, total);
        },
    });
    if (const auto* error = std::get_if<std::string>(&answer))
        return {"the package could not be downloaded: " + *error};
    const auto& response = std::get<HttpResponse>(answer);
    // http_get returns a response with its status for a non-2xx answer, so that case has to be
    // turned into an error here.
    if (response.status < 200 || response.status > 299)
        return {"Download request failed with status: " + std::to_string(response.status)};
    // The downloaded bytes are verified in memory, before anything in the install directory
    // changes.
    const auto verdict = verify_minisign(u.key, step.offer->package.signature, response.body);
    if (verdict != SignatureCheck::valid) return {std::string(to_string(verdict))};

    // mpv is quit only after the signature has passed, and before the package replaces the
    // program.
    quit_mpv(mpv);
    // The package is installed under the running program's own file name in its directory.
    if (auto f = install_package(response.body, install_dir, program->filename().string())) return {f->text()};
    return {};
}

}  // namespace velora

#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velora::updater {

enum class InstallFault {
    target_missing,        // the installation directory is missing or not a directory
    shared_directory,      // it is a directory other programs live in too
    not_writable,          // its parent or itself cannot be written by this user
    staging_failed,        // no unpacking directory could be made beside it
    isolation_unavailable, // this thread could not get a working directory of its own
    not_a_package,         // not a complete gzip-compressed tar archive
    unsafe_entry,          // an entry names an absolute path or climbs out with ".."
    unsupported_entry,     // an entry is a device, a pipe or a socket
    unpack_failed,         // writing an entry failed (also an entry written through a link)
    program_missing,       // the unpacked package has no executable program file
    swap_failed,           // the swap failed; the installation is as it was
    rollback_failed,       // the swap failed half-way and the old installation could not be put back
};

std::string_view to_string(InstallFault fault);

struct InstallFailure {
    InstallFault fault;
    std::string detail;  // the path or entry concerned, and the system's reason
    [[nodiscard]] std::string text() const;
};

// The file-system calls of the swap; tests replace them to make one fail.
// Each answers 0, or -1 with errno set.
struct SwapCalls {
    std::function<int(const char* a, const char* b)> exchange;  // renameat2(RENAME_EXCHANGE)
    std::function<int(const char* from, const char* to)> rename;
    static SwapCalls system();
};

// True for "/", the system's shared program and library directories and the
// home directory: replacing one of them would take other programs' files
// with it.
bool is_shared_directory(const std::filesystem::path& canonical_dir);

// The directory an update of `install_dir` replaces (its canonical path),
// or why it cannot be replaced. Never throws, also when the directory
// vanishes meanwhile.
std::variant<std::filesystem::path, InstallFailure> resolve_install_target(const std::filesystem::path& install_dir);

// Why `install_dir` cannot be replaced by an update; none when it can.
std::optional<InstallFailure> check_install_target(const std::filesystem::path& install_dir);

enum class UnpackMode {
    // The entries' own relative names under a working directory private to
    // the unpacking thread, with all of libarchive's path protections.
    isolated_cwd,
    // The entries' names joined to the directory's absolute path; the
    // absolute-path protection then cannot apply and the names are checked
    // here before joining.
    prefixed_paths,
};

// Unpacks a gzip-compressed tar archive into the existing, empty directory
// `into` (an absolute path without links).
std::optional<InstallFailure> unpack_package(std::string_view tar_gz, const std::filesystem::path& into,
                                             UnpackMode mode);

// Replaces `install_dir` with the package's contents (the archive's root is
// the directory's root, so it holds `program_name` itself): unpacked into a
// sibling directory, checked to hold `program_name` as an executable file,
// swapped in, and the old directory removed. On failure the installation is
// as it was and the sibling is gone.
std::optional<InstallFailure> install_package(std::string_view tar_gz, const std::filesystem::path& install_dir,
                                              std::string_view program_name,
                                              const SwapCalls& calls = SwapCalls::system());

}  // namespace velora::updater

/*
 * Installs an update by unpacking a gzip-compressed tar held in memory into a hidden sibling of
 * the installation directory, checking that it holds the program, and swapping it with the old
 * directory. resolve_install_target canonicalizes the directory and refuses shared system or home
 * directories and unwritable ones. install_package then makes the staging directory, unpacks
 * through unpack_package (on a thread with a working directory of its own, or with names prefixed
 * by the absolute path when no such thread can be had) and hands the result to swap_in. Failures
 * come back as InstallFailure values, and each failure after staging removes the staging
 * directory.
 */
#include "updater/installer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velora::updater {
namespace fs = std::filesystem;
namespace {

// Read and write archives are freed by different libarchive calls, hence one deleter each.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

InstallFailure failure(InstallFault fault, std::string detail) { return InstallFailure{fault, std::move(detail)}; }

// What libarchive's absolute-path and ".." protections refuse, checked
// before an entry's name is joined to the unpacking directory.
bool is_contained_name(std::string_view name) {
    // The name is split at each "/" and every part is checked, the last one too. Example: "a/../b"
    // has the part ".." and is refused, while "a/..b" and "./a" pass.
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto slash = name.find('/', start);
        const auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

// libarchive answers null for a missing name or error text.
std::string entry_text(const char* s) { return s ? std::string(s) : std::string(); }

// Each block is written at the offset the reader reports. A read error means the archive itself is
// damaged (not_a_package); a write error is the disk's side (unpack_failed).
std::optional<InstallFailure> copy_data(archive* in, archive* out, std::string_view name) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return std::nullopt;
        if (r != ARCHIVE_OK)
            return failure(InstallFault::not_a_package, std::string(name) + ": " + entry_text(archive_error_string(in)));
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
            return failure(InstallFault::unpack_failed,
                           std::string(name) + ": " + entry_text(archive_error_string(out)));
    }
}

std::optional<InstallFailure> unpack_here(std::string_view tar_gz, const fs::path& into, UnpackMode mode) {
    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    // Either constructor answers null when libarchive cannot allocate.
    if (!in || !out) return failure(InstallFault::unpack_failed, "libarchive could not be set up");
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Modification times are restored, writing through a symbolic link and names with ".." are
    // refused; absolute names are refused only where names stay relative, since prefixed_paths
    // makes every name absolute.
    int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
    if (mode == UnpackMode::isolated_cwd) flags |= ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
    archive_write_disk_set_options(out.get(), flags);
    // The archive is read straight from the caller's buffer, which lives for the whole call.
    if (archive_read_open_memory(in.get(), tar_gz.data(), tar_gz.size()) != ARCHIVE_OK)
        return failure(InstallFault::not_a_package, entry_text(archive_error_string(in.get())));

    const std::string prefix = into.string() + "/";
    bool first = true;
    while (true) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Warnings let the entry through; only failed and fatal results stop the unpacking.
        if (r < ARCHIVE_WARN) return failure(InstallFault::not_a_package, entry_text(archive_error_string(in.get())));
        // A plain tar, or any other filter, is not a package.
        if (first && archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP)
            return failure(InstallFault::not_a_package, "not gzip-compressed");
        first = false;

        const std::string name(entry_text(archive_entry_pathname(entry)));
        const char* link = archive_entry_hardlink(entry);
        if (!is_contained_name(name)) return failure(InstallFault::unsafe_entry, name);
        // A hard link's target is a path libarchive links to, so it is checked like a name.
        if (link && !is_contained_name(link)) return failure(InstallFault::unsafe_entry, name + " -> " + link);
        const auto type = archive_entry_filetype(entry);
        // Only regular files, directories, symbolic links and hard links pass; devices, pipes and
        // sockets are refused.
        if (!link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return failure(InstallFault::unsupported_entry, name);

        // Example: into "/p/s" and name "bin/run" give "/p/s/bin/run"; names were checked above,
        // so the joined path stays under `into`. A hard link's target gets the same prefix.
        if (mode == UnpackMode::prefixed_paths) {
            archive_entry_set_pathname(entry, (prefix + name).c_str());
            if (link) archive_entry_set_hardlink(entry, (prefix + link).c_str());
        }
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return failure(InstallFault::unpack_failed, name + ": " + entry_text(archive_error_string(out.get())));
        // Directories and links carry no data, so only entries with a size are copied.
        if (archive_entry_size(entry) > 0)
            if (auto f = copy_data(in.get(), out.get(), name)) return f;
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return failure(InstallFault::unpack_failed, name + ": " + entry_text(archive_error_string(out.get())));
    }
    // Directory times and modes are set at the close.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return failure(InstallFault::unpack_failed, entry_text(archive_error_string(out.get())));
    return std::nullopt;
}

// Unpacks on a thread of its own whose working directory is not shared with
// the rest of the process, so the entries keep their relative names and the
// program's other threads never see the directory change.
std::optional<InstallFailure> unpack_isolated(std::string_view tar_gz, const fs::path& into) {
    std::optional<InstallFailure> result;
    // Joined before returning, so the references the lambda captures (tar_gz, into, result)
    // outlive it.
    std::thread worker([&] {
        // unshare(CLONE_FS) gives this thread its own working directory, so the chdir below moves
        // only this thread; that state ends with the thread.
        if (::unshare(CLONE_FS) != 0) {
            result = failure(InstallFault::isolation_unavailable, errno_text(errno));
            return;
        }
        if (::chdir(into.c_str()) != 0) {
            result = failure(InstallFault::staging_failed, into.string() + ": " + errno_text(errno));
            return;
        }
        result = unpack_here(tar_gz, into, UnpackMode::isolated_cwd);
    });
    worker.join();
    return result;
}

// RENAME_EXCHANGE swaps the two names in one step; both paths must exist.
int exchange_paths(const char* a, const char* b) { return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE); }

// These errors mean the kernel or file system has no exchange, which sends swap_in to the
// two-rename path; any other error ends the swap.
bool exchange_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// Errors are ignored: removal comes after the outcome is already decided and changes nothing in
// the result.
void remove_tree(const fs::path& p) {
    std::error_code ignored;
    fs::remove_all(p, ignored);
}

std::optional<InstallFailure> swap_in(const fs::path& staging, const fs::path& target, const SwapCalls& calls) {
    // After the exchange the staging name holds the old installation.
    if (calls.exchange(staging.c_str(), target.c_str()) == 0) {
        remove_tree(staging);  // now the old installation
        return std::nullopt;
    }
    // Saved before remove_tree, which may change errno.
    const int exchange_error = errno;
    if (!exchange_unsupported(exchange_error)) {
        remove_tree(staging);
        return failure(InstallFault::swap_failed, target.string() + ": " + errno_text(exchange_error));
    }
    // No atomic exchange on this file system: move the old one aside, the
    // new one in, and the old one back if the second move fails.
    const fs::path backup = staging.string() + ".old";
    // Fails before anything moved, so the installation is untouched.
    if (calls.rename(target.c_str(), backup.c_str()) != 0) {
        const int err = errno;
        remove_tree(staging);
        return failure(InstallFault::swap_failed, target.string() + ": " + errno_text(err));
    }
    // The target name is empty now; the old installation sits at the backup name.
    if (calls.rename(staging.c_str(), target.c_str()) != 0) {
        const int err = errno;
        // The new directory did not move in, so the old one is put back under its name.
        if (calls.rename(backup.c_str(), target.c_str()) != 0) {
            // Both the staging directory and the backup now exist; only the staging one is
            // removed, and the backup's path goes into the detail.
            const int back_err = errno;
            remove_tree(staging);
            return failure(InstallFault::rollback_failed, "the old installation is at " + backup.string() + ": " +
                                                              errno_text(back_err));
        }
        remove_tree(staging);
        return failure(InstallFault::swap_failed, target.string() + ": " + errno_text(err));
    }
    // The old installation is removed only once the new one is in place.
    remove_tree(backup);
    return std::nullopt;
}

// HOME must be absolute; weakly_canonical resolves its links so that it compares equal to the
// canonical installation path. Example: HOME=/home/u matches /home/u, /home/u/bin and
// /home/u/.local/bin.
std::optional<fs::path> home_directory() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    std::error_code ec;
    auto p = fs::weakly_canonical(home, ec);
    if (ec) return std::nullopt;
    return p;
}

}  // namespace

// Each enumerator has its own case; the final return answers a value outside the enumeration.
std::string_view to_string(InstallFault fault) {
    switch (fault) {
        case InstallFault::target_missing: return "the installation directory is missing";
        case InstallFault::shared_directory:
            return "the program lives in a directory shared with other programs; update it with the system's package manager";
        case InstallFault::not_writable:
            return "the installation directory cannot be replaced by this user; update it as the user who installed it";
        case InstallFault::staging_failed: return "no directory could be made to unpack the update";
        case InstallFault::isolation_unavailable: return "the update could not be unpacked in a directory of its own";
        case InstallFault::not_a_package: return "the update package is not a gzip-compressed tar archive";
        case InstallFault::unsafe_entry: return "the update package names a file outside its own directory";
        case InstallFault::unsupported_entry: return "the update package holds a device, pipe or socket";
        case InstallFault::unpack_failed: return "the update package could not be unpacked";
        case InstallFault::program_missing: return "the update package does not hold the program";
        case InstallFault::swap_failed: return "the new version could not be put in place; the installation is unchanged";
        case InstallFault::rollback_failed: return "the new version could not be put in place nor the old one restored";
    }
    return "the update could not be installed";
}

// Example: target_missing with detail "/opt/app" gives "the installation directory is missing
// (/opt/app)".
std::string InstallFailure::text() const {
    std::string t(to_string(fault));
    if (!detail.empty()) t += " (" + detail + ")";
    return t;
}

SwapCalls SwapCalls::system() { return SwapCalls{exchange_paths, [](const char* a, const char* b) { return std::rename(a, b); }}; }

bool is_shared_directory(const fs::path& canonical_dir) {
    static constexpr std::array<std::string_view, 22> k_shared = {
        "/",          "/bin",           "/sbin",         "/lib",           "/lib64",     "/etc",
        "/home",      "/opt",           "/root",         "/srv",           "/tmp",       "/usr",
        "/usr/bin",   "/usr/sbin",      "/usr/games",    "/usr/lib",       "/usr/lib64", "/usr/libexec",
        "/usr/local", "/usr/local/bin", "/usr/local/sbin", "/var",
    };
    // The path text must equal an entry exactly, so "/opt" is refused while "/opt/app" below it
    // passes.
    const std::string text = canonical_dir.lexically_normal().string();
    for (std::string_view shared : k_shared)
        if (text == shared) return true;
    const auto home = home_directory();
    return home && (canonical_dir == *home || canonical_dir == *home / "bin" || canonical_dir == *home / ".local/bin");
}

std::variant<fs::path, InstallFailure> resolve_install_target(const fs::path& install_dir) {
    // Only the forms that report through an error code: the directory may
    // vanish at any moment, and a throw would end the process.
    std::error_code ec;
    // canonical resolves links, so a link to the installation yields the real directory, and that
    // directory is the one replaced.
    fs::path dir = fs::canonical(install_dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return failure(InstallFault::target_missing, install_dir.string());
    if (is_shared_directory(dir)) return failure(InstallFault::shared_directory, dir.string());
    // The swap writes the parent; removing the old files writes the directory.
    for (const fs::path& p : {dir.parent_path(), dir})
        if (::access(p.c_str(), W_OK) != 0) return failure(InstallFault::not_writable, p.string() + ": " + errno_text(errno));
    return dir;
}

std::optional<InstallFailure> check_install_target(const fs::path& install_dir) {
    auto resolved = resolve_install_target(install_dir);
    // The resolved path is dropped; only the reason, if any, is kept.
    if (auto* f = std::get_if<InstallFailure>(&resolved)) return std::move(*f);
    return std::nullopt;
}

std::optional<InstallFailure> unpack_package(std::string_view tar_gz, const fs::path& into, UnpackMode mode) {
    if (mode == UnpackMode::isolated_cwd) return unpack_isolated(tar_gz, into);
    return unpack_here(tar_gz, into, mode);
}

std::optional<InstallFailure> install_package(std::string_view tar_gz, const fs::path& install_dir,
                                              std::string_view program_name, const SwapCalls& calls) {
    // Resolved once: the directory checked is the directory replaced.
    auto resolved = resolve_install_target(install_dir);
    if (auto* f = std::get_if<InstallFailure>(&resolved)) return std::move(*f);
    const fs::path target = std::get<fs::path>(std::move(resolved));
    // The old directory's mode is taken here and given to the new one before the swap.
    struct stat target_stat{};
    if (::stat(target.c_str(), &target_stat) != 0)
        return failure(InstallFault::target_missing, target.string() + ": " + errno_text(errno));

    // A sibling on the same file system, so the swap is a rename.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkdtemp fills in the six X's of `pattern` in place. Example: target /opt/app gives
    // /opt/.app.update-XXXXXX with those six characters replaced, which then names the new
    // directory.
    if (::mkdtemp(pattern.data()) == nullptr)
        return failure(InstallFault::staging_failed, pattern + ": " + errno_text(errno));
    const fs::path staging = pattern;

    auto unpacked = unpack_package(tar_gz, staging, UnpackMode::isolated_cwd);
    // unshare fails before anything is written, so the same empty staging directory takes the
    // second try.
    if (unpacked && unpacked->fault == InstallFault::isolation_unavailable)
        unpacked = unpack_package(tar_gz, staging, UnpackMode::prefixed_paths);
    if (unpacked) {
        remove_tree(staging);
        return unpacked;
    }

    // Installing a package without the program would leave nothing to start.
    const fs::path program = staging / std::string(program_name);
    struct stat program_stat{};
    // The name must be one path part; lstat does not follow links, so a symbolic link named like
    // the program is refused, as is a file without the owner's execute bit.
    if (program_name.empty() || program_name.find('/') != std::string_view::npos ||
        ::lstat(program.c_str(), &program_stat) != 0 || !S_ISREG(program_stat.st_mode) ||
        (program_stat.st_mode & S_IXUSR) == 0) {
        remove_tree(staging);
        return failure(InstallFault::program_missing, std::string(program_name));
    }
    // The new directory takes the old one's permissions, not mkdtemp's 0700.
    if (::chmod(staging.c_str(), target_stat.st_mode & 07777) != 0) {
        // errno is kept before remove_tree can change it. The mask keeps the permission bits with
        // setuid, setgid and sticky, and drops st_mode's file-type bits.
        const int err = errno;
        remove_tree(staging);
        return failure(InstallFault::staging_failed, staging.string() + ": " + errno_text(err));
    }
    // From here swap_in removes the staging directory on every outcome.
    return swap_in(staging, target, calls);
}

}  // namespace velora::updater

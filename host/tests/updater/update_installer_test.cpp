/*
 * Drives the package installer directly, with no network: gzip tar archives are built in memory
 * with libarchive, entry by entry and with names exactly as given, and are passed to
 * `install_package` against a scratch parent holding an "app" installation, or to `unpack_package`
 * against an empty directory. Each failing case checks the reported `InstallFault` and that the
 * old installation and its parent are as they were. `SwapCalls` replaces the exchange and rename
 * steps so tests can make them fail and check rollback. Other tests cover which target directories
 * are refused, the shared-directory list, and a parent the user cannot write.
 */
#include "base/settings_file.hpp"
#include "test_support.hpp"
#include "updater/installer.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using velora::updater::InstallFault;
using velora::updater::install_package;
using velora::updater::SwapCalls;
using velora::updater::unpack_package;
using velora::updater::UnpackMode;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* k_program = "velora-player";

// `content` holds file data for files and the target for links; a hard link's target is a name
// inside the archive. `mode` becomes the entry's permissions.
struct Entry {
    enum Kind { file, dir, symlink, hardlink, fifo } kind;
    std::string name;
    std::string content;  // file data, or the link's target
    int mode = 0644;
};

// libarchive's write callback: appends the bytes to the string given as client data and reports
// all `n` as written.
la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

// A tar archive built entry by entry, names exactly as given.
std::string make_archive(const std::vector<Entry>& entries, bool gzip = true) {
    std::string out;
    archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    // pax_restricted writes the names and link targets exactly as set, including "../", absolute
    // paths and a leading "./".
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_in_last_block(a, 1);  // no zero padding after the compressed stream
    // `out` is the client data that `append` writes into; no open or close callbacks are needed.
    archive_write_open(a, &out, nullptr, append, nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
            case Entry::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // Only files carry a size and data. A hard link entry is written as a regular file
                // with its link name and no data.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case Entry::dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case Entry::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case Entry::hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case Entry::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::file) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::string slurp(const fs::path& p) { return velora::read_whole_file(p).value_or("<none>"); }

// Names of the direct children only, so a leftover directory beside "app" shows up as an extra
// name.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A scratch parent holding an installed program directory "app".
class UpdateInstaller : public ::testing::Test {
protected:
    // The installation directory gets mode 0750, so tests can check that a swap keeps those
    // permissions.
    void SetUp() override {
        fs::create_directories(app() / "lib");
        write(app() / k_program, "old program", 0755);
        write(app() / "lib" / "libold.so", "old library", 0644);
        ::chmod(app().c_str(), 0750);
    }
    [[nodiscard]] fs::path app() const { return m_dir.path() / "app"; }
    [[nodiscard]] fs::path outside() const { return m_dir.path() / "outside"; }

    static void write(const fs::path& p, const std::string& data, int mode) {
        ASSERT_TRUE(velora::replace_file_atomically(p, data));
        ::chmod(p.c_str(), static_cast<mode_t>(mode));
    }

    // The old installation is whole and nothing was left beside it.
    void expect_untouched() const {
        EXPECT_EQ(slurp(app() / k_program), "old program");
        EXPECT_EQ(slurp(app() / "lib" / "libold.so"), "old library");
        EXPECT_EQ(names_in(m_dir.path()), std::set<std::string>{"app"});
    }

    // Covers each entry kind the installer accepts: an executable program, a directory, a relative
    // symlink, a hard link to an earlier file, and a "./"-prefixed name whose "share" directory
    // has no entry of its own.
    static std::string good_package() {
        return make_archive({
            {Entry::file, k_program, "new program", 0755},
            {Entry::dir, "lib", "", 0755},
            {Entry::file, "lib/libnew.so.1", "new library", 0644},
            {Entry::symlink, "lib/libnew.so", "libnew.so.1"},
            {Entry::hardlink, "lib/libnew-copy.so", "lib/libnew.so.1"},
            {Entry::file, "./share/notes.txt", "note", 0644},
        });
    }

    ScratchDir m_dir;
};

TEST_F(UpdateInstaller, InstallsAGoodPackageAndRemovesTheOldDirectory) {
    const auto failure = install_package(good_package(), app(), k_program);
    ASSERT_FALSE(failure) << failure->text();
    EXPECT_EQ(slurp(app() / k_program), "new program");
    EXPECT_EQ(slurp(app() / "lib" / "libnew.so"), "new library");
    EXPECT_EQ(slurp(app() / "lib" / "libnew-copy.so"), "new library");
    EXPECT_TRUE(fs::is_symlink(app() / "lib" / "libnew.so"));
    EXPECT_EQ(slurp(app() / "share" / "notes.txt"), "note");
    EXPECT_FALSE(fs::exists(app() / "lib" / "libold.so"));
    EXPECT_EQ(names_in(m_dir.path()), std::set<std::string>{"app"});  // the old directory is gone
    struct stat st{};
    ASSERT_EQ(::stat(app().c_str(), &st), 0);
    // The new directory takes on the 0750 of the one it replaced.
    EXPECT_EQ(st.st_mode & 07777, 0750U);  // the directory keeps its permissions
    ASSERT_EQ(::stat((app() / k_program).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0U);
}

TEST_F(UpdateInstaller, InstallsThroughALinkedDirectoryIntoItsTarget) {
    fs::create_symlink(app(), m_dir.path() / "current");
    // The target is a symlink to `app()`: the link itself must remain, with the new installation
    // behind it.
    const auto failure = install_package(good_package(), m_dir.path() / "current", k_program);
    ASSERT_FALSE(failure) << failure->text();
    EXPECT_TRUE(fs::is_symlink(m_dir.path() / "current"));
    EXPECT_EQ(slurp(m_dir.path() / "current" / k_program), "new program");
}

TEST_F(UpdateInstaller, RefusesBadPackagesAndLeavesTheInstallationAlone) {
    const std::string escape = (outside() / "escaped").string();
    fs::create_directories(outside());
    std::string truncated = good_package();
    // Half of a gzip stream is an incomplete archive and must be refused as a whole.
    truncated.resize(truncated.size() / 2);
    struct Row {
        const char* label;
        std::string package;
        InstallFault fault;
    };
    const Row rows[] = {
        {"parent entry", make_archive({{Entry::file, k_program, "x", 0755}, {Entry::file, "../outside/escaped", "x"}}),
         InstallFault::unsafe_entry},
        {"parent inside the name", make_archive({{Entry::file, "lib/../../outside/escaped", "x"}}),
         InstallFault::unsafe_entry},
        {"absolute entry", make_archive({{Entry::file, k_program, "x", 0755}, {Entry::file, escape, "x"}}),
         InstallFault::unsafe_entry},
        {"hard link to a file outside", make_archive({{Entry::hardlink, "lib", "../outside/escaped"}}),
         InstallFault::unsafe_entry},
        {"hard link to an absolute path", make_archive({{Entry::hardlink, "lib", escape}}), InstallFault::unsafe_entry},
        {"write through a link", make_archive({{Entry::symlink, "lib", outside().string()},
                                                {Entry::file, "lib/escaped", "x"}}),
         InstallFault::unpack_failed},
        {"pipe", make_archive({{Entry::file, k_program, "x", 0755}, {Entry::fifo, "pipe", ""}}),
         InstallFault::unsupported_entry},
        {"plain tar", make_archive({{Entry::file, k_program, "x", 0755}}, false), InstallFault::not_a_package},
        {"not an archive", std::string("PK\x03\x04 a zip, say"), InstallFault::not_a_package},
        {"empty bytes", std::string(), InstallFault::not_a_package},
        {"cut in half", truncated, InstallFault::not_a_package},
        {"no program", make_archive({{Entry::file, "lib/libnew.so", "x"}}), InstallFault::program_missing},
        {"program not executable", make_archive({{Entry::file, k_program, "x", 0644}}), InstallFault::program_missing},
        {"program is a link", make_archive({{Entry::symlink, k_program, "/bin/sh"}}), InstallFault::program_missing},
        {"program is a directory", make_archive({{Entry::dir, k_program, "", 0755}}), InstallFault::program_missing},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto failure = install_package(r.package, app(), k_program);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->fault, r.fault) << failure->text();
        EXPECT_FALSE(fs::exists(escape));
        // Removing "outside" lets `expect_untouched` find exactly {"app"} in the parent; it is
        // recreated for the next row.
        fs::remove(outside());  // ok if there
        expect_untouched();
        fs::create_directories(outside());
    }
}

TEST_F(UpdateInstaller, BothUnpackingWaysKeepEntriesInside) {
    // Joined names are the way in when the unpacking thread cannot have a
    // working directory of its own.
    fs::create_directories(outside());
    const std::string escape = (outside() / "escaped").string();
    struct Row {
        const char* label;
        std::string package;
        InstallFault fault;
    };
    const Row rows[] = {
        {"parent entry", make_archive({{Entry::file, "../outside/escaped", "x"}}), InstallFault::unsafe_entry},
        {"absolute entry", make_archive({{Entry::file, escape, "x"}}), InstallFault::unsafe_entry},
        {"hard link outside", make_archive({{Entry::hardlink, "a", "../outside/escaped"}}), InstallFault::unsafe_entry},
        {"write through a link", make_archive({{Entry::symlink, "lib", outside().string()},
                                                {Entry::file, "lib/escaped", "x"}}),
         InstallFault::unpack_failed},
    };
    const fs::path cwd = fs::current_path();
    // The same refusals and the same good result are expected from both modes, each unpacking into
    // its own empty directory given as a canonical path.
    for (const auto mode : {UnpackMode::isolated_cwd, UnpackMode::prefixed_paths}) {
        SCOPED_TRACE(mode == UnpackMode::isolated_cwd ? "own working directory" : "joined names");
        for (const auto& r : rows) {
            SCOPED_TRACE(r.label);
            ScratchDir into;
            const auto failure = unpack_package(r.package, fs::canonical(into.path()), mode);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->fault, r.fault) << failure->text();
            EXPECT_FALSE(fs::exists(escape));
        }
        ScratchDir into;
        const auto ok = unpack_package(good_package(), fs::canonical(into.path()), mode);
        ASSERT_FALSE(ok) << ok->text();
        EXPECT_EQ(slurp(into.path() / "lib" / "libnew-copy.so"), "new library");
        EXPECT_EQ(slurp(into.path() / k_program), "new program");
        // The rest of the process never saw the unpacking's directory.
        EXPECT_EQ(fs::current_path(), cwd);
    }
}

// Swap calls whose n-th rename (1-based) fails; the exchange fails with `exchange_errno`.
SwapCalls failing_swap(int exchange_errno, std::set<int> failing_renames, int& renames) {
    return SwapCalls{
        [exchange_errno](const char*, const char*) {
            errno = exchange_errno;
            return -1;
        },
        [failing_renames, &renames](const char* from, const char* to) {
            if (failing_renames.count(++renames) != 0) {
                errno = EIO;
                return -1;
            }
            return std::rename(from, to);
        },
    };
}

TEST_F(UpdateInstaller, AFailedSwapRollsBack) {
    struct Row {
        const char* label;
        int exchange_errno;
        std::set<int> failing_renames;
        InstallFault fault;
    };
    // EIO stops the install without trying renames, while EINVAL falls back to two renames, as the
    // test with no failing renames shows. The last row fails the second rename, and the rollback
    // rename after it succeeds.
    const Row rows[] = {
        {"exchange fails outright", EIO, {}, InstallFault::swap_failed},
        {"moving the old one aside fails", EINVAL, {1}, InstallFault::swap_failed},
        {"moving the new one in fails", EINVAL, {2}, InstallFault::swap_failed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        int renames = 0;
        const auto failure = install_package(good_package(), app(), k_program,
                                             failing_swap(r.exchange_errno, r.failing_renames, renames));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->fault, r.fault) << failure->text();
        expect_untouched();
    }
}

TEST_F(UpdateInstaller, AnInstallationThatVanishesBeforeTheSwapIsAnErrorText) {
    for (const bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "atomic exchange" : "two renames");
        // SetUp is called again so that each mode starts with a complete installation.
        ASSERT_NO_FATAL_FAILURE(SetUp());
        SwapCalls calls = SwapCalls::system();
        // The fixture keeps a copy of the real calls, because `calls.exchange` is replaced and the
        // new lambda still needs the real exchange.
        const SwapCalls real = SwapCalls::system();
        calls.exchange = [&](const char* a, const char* b) {
            fs::remove_all(b);  // someone removes the installation during the unpacking
            if (!atomic) {
                errno = EINVAL;
                return -1;
            }
            return real.exchange(a, b);
        };
        const auto failure = install_package(good_package(), app(), k_program, calls);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->fault, InstallFault::swap_failed) << failure->text();
        // The installation was removed by the lambda, and after the failure the unpacked update
        // must be gone as well, leaving the parent empty.
        EXPECT_TRUE(names_in(m_dir.path()).empty()) << "the unpacked update is removed";
    }
}

TEST_F(UpdateInstaller, WithoutAnAtomicExchangeTwoRenamesInstall) {
    int renames = 0;
    const auto failure = install_package(good_package(), app(), k_program, failing_swap(EINVAL, {}, renames));
    ASSERT_FALSE(failure) << failure->text();
    // The two renames are: the old installation moved aside, then the new one moved into place.
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(slurp(app() / k_program), "new program");
    EXPECT_EQ(names_in(m_dir.path()), std::set<std::string>{"app"});
}

TEST_F(UpdateInstaller, AFailedRollBackSaysWhereTheOldInstallationIs) {
    int renames = 0;
    // The second rename, which moves the new installation in, fails, and so does the third, which
    // puts the old one back. The old installation remains under another name, and the error text
    // has to give that path.
    const auto failure = install_package(good_package(), app(), k_program, failing_swap(EINVAL, {2, 3}, renames));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->fault, InstallFault::rollback_failed);
    const auto names = names_in(m_dir.path());
    ASSERT_EQ(names.size(), 1U);
    const fs::path backup = m_dir.path() / *names.begin();
    EXPECT_NE(failure->text().find(backup.string()), std::string::npos) << failure->text();
    EXPECT_EQ(slurp(backup / k_program), "old program");
}

TEST_F(UpdateInstaller, RefusesTargetsThatCannotBeReplaced) {
    write(m_dir.path() / "file", "x", 0644);
    struct Row {
        const char* label;
        fs::path dir;
        InstallFault fault;
    };
    // A missing path and a plain file are both reported as `target_missing`. "/" and "/usr/bin"
    // are refused as shared directories before anything there is touched.
    const Row rows[] = {
        {"missing", m_dir.path() / "missing", InstallFault::target_missing},
        {"a file", m_dir.path() / "file", InstallFault::target_missing},
        {"the root", "/", InstallFault::shared_directory},
        {"the shared programs", "/usr/bin", InstallFault::shared_directory},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto failure = install_package(good_package(), r.dir, k_program);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->fault, r.fault) << failure->text();
    }
    EXPECT_TRUE(fs::exists("/usr/bin/env"));
}

TEST_F(UpdateInstaller, KnowsTheSharedDirectories) {
    const fs::path home = m_dir.path() / "home";
    // HOME points inside the scratch directory, so home-based rows are judged against that path.
    ScopedEnv env("HOME", home.string());
    struct Row {
        fs::path dir;
        bool shared;
    };
    const Row rows[] = {
        {"/", true},
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/opt", true},
        {"/usr/lib", true},
        {home, true},
        {home / "bin", true},
        {home / ".local/bin", true},
        {"/opt/velora-player", false},
        {"/usr/lib/velora-player", false},
        {home / "apps/velora-player", false},
        {home / ".local/share/velora-player", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dir.string());
        EXPECT_EQ(velora::updater::is_shared_directory(r.dir), r.shared);
    }
}

TEST_F(UpdateInstaller, AParentThisUserCannotWriteIsRefusedWithAClearText) {
    // Root writes anywhere: as root the install runs as "nobody" in a child.
    ::chmod(m_dir.path().c_str(), 0555);
    ::chmod(app().c_str(), 0755);
    // The parent directory is 0555, so the installation cannot be swapped inside it. The child
    // exits 0 only for `not_writable`, 1 for any other result, and 2 when it cannot drop root.
    // `_exit` skips the test framework's exit handlers in the child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const auto failure = install_package(good_package(), app(), k_program);
        ::_exit(failure && failure->fault == InstallFault::not_writable ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(m_dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_untouched();
}

}  // namespace

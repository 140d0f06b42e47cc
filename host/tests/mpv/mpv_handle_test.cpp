/*
 * Tests how MpvHandle posts commands and how quit_mpv tears the player down. Commands travel over
 * the handle's commands channel, so each test installs or drops a receiver to play the controller.
 * quit_mpv is checked against real child processes started with posix_spawnp, with TMPDIR pointed
 * at a scratch directory so its log lands where log_text reads it.
 */
#include "base/settings_file.hpp"
#include "mpv/mpv_handle.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using velora::MpvCmd;
using velora::MpvHandle;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;
namespace cmd = velora::mpv_cmd;


namespace {

// Starts sleep 30 as a live child that a test can kill or leave alone. It returns -1 when spawning
// fails, which callers assert against.
pid_t spawn_sleeper() {
    pid_t pid = -1;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

std::string log_text(const ScratchDir& dir) {
    return velora::read_whole_file(dir.path() / "velora-mpv.log").value_or("");
}

// Also counts overlapping matches, since each search restarts one byte after the previous match.
std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// A fresh handle has no commands sender, so posting fails for every kind of command.
TEST(MpvHandle, WithoutAControllerEveryCommandIsRefused) {
    MpvHandle h("/tmp/x.sock");
    EXPECT_FALSE(velora::send_mpv_command(h, cmd::Play{true, "http://a/b.ts"}));
    EXPECT_FALSE(velora::send_mpv_command(h, cmd::Stop{}));
    EXPECT_FALSE(velora::send_mpv_command(h, cmd::Volume{50.0}));
}

// try_recv yields items in the order they were sent, and nothing once the channel is drained.
TEST(MpvHandle, AControllerReceivesCommandsInPostingOrder) {
    MpvHandle h("/tmp/x.sock");
    auto [tx, rx] = velora::make_channel<MpvCmd>();
    h.commands = std::move(tx);
    EXPECT_TRUE(velora::send_mpv_command(h, cmd::Play{false, "http://a/movie.mp4"}));
    EXPECT_TRUE(velora::send_mpv_command(h, cmd::Seek{true, 12.5}));
    EXPECT_TRUE(velora::send_mpv_command(h, cmd::Quit{}));
    auto first = rx.try_recv();
    ASSERT_TRUE(first && std::holds_alternative<cmd::Play>(*first));
    EXPECT_EQ(std::get<cmd::Play>(*first).url, "http://a/movie.mp4");
    auto second = rx.try_recv();
    ASSERT_TRUE(second && std::holds_alternative<cmd::Seek>(*second));
    EXPECT_EQ(std::get<cmd::Seek>(*second).secs, 12.5);
    auto third = rx.try_recv();
    EXPECT_TRUE(third && std::holds_alternative<cmd::Quit>(*third));
    EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(MpvHandle, AGoneControllerRefusesAndClosesAPendingQueryAtOnce) {
    MpvHandle h("/tmp/x.sock");
    {
        auto [tx, rx] = velora::make_channel<MpvCmd>();
        h.commands = std::move(tx);
    }  // receiver dropped: the controller is gone
    auto [reply, waiter] = velora::make_oneshot<std::optional<nlohmann::json>>();
    EXPECT_FALSE(velora::send_mpv_command(h, cmd::GetProperty{std::move(reply), "video-params"}));
    std::optional<std::optional<nlohmann::json>> got;
    // The refused command's sender is destroyed, so the wait ends as closed
    // rather than running into its time-out.
    EXPECT_EQ(waiter.wait_for(std::chrono::minutes(5), got), velora::OneShotStatus::closed);
}

// quit_mpv logs every call, even with no child and no controller. The second call appends rather
// than overwrites, so the line appears twice. The t= field is padded to a fixed width.
TEST(QuitMpv, WithNothingRunningLogsOnceAndReturns) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().string());
    MpvHandle h("/tmp/x.sock");
    velora::quit_mpv(h);
    EXPECT_EQ(log_text(dir), "[t=       0] [destroy] quitting mpv\n");
    velora::quit_mpv(h);
    EXPECT_EQ(count(log_text(dir), "[destroy] quitting mpv\n"), 2U);
}

// The test plays both the controller and the child. quit_mpv must post Quit, send SIGKILL to the
// pid, close the stored stdin descriptor and reset child. fcntl returning -1 on fds[1] shows that
// descriptor is no longer open, while the read end stays the test's to close.
TEST(QuitMpv, KillsARunningPlayerAndClosesItsPipes) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().string());
    MpvHandle h("/tmp/x.sock");
    auto [tx, rx] = velora::make_channel<MpvCmd>();
    h.commands = std::move(tx);
    const pid_t pid = spawn_sleeper();
    ASSERT_GT(pid, 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    h.child = std::make_unique<velora::MpvChild>();
    h.child->pid = pid;
    h.child->stdin_fd = fds[1];

    velora::quit_mpv(h);

    EXPECT_EQ(h.child, nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);  // the player's pipe was closed
    ::close(fds[0]);
    auto quit = rx.try_recv();
    EXPECT_TRUE(quit && std::holds_alternative<cmd::Quit>(*quit));
}

// A set exit_status marks the child as already collected, so quit_mpv must only drop the record.
// WNOHANG returning 0 shows the process was not signalled, and the test then reaps the sleeper
// itself.
TEST(QuitMpv, ACollectedPlayerIsNotSignalled) {
    ScratchDir dir;
    ScopedEnv env("TMPDIR", dir.path().string());
    MpvHandle h("/tmp/x.sock");
    // A live process stands in for a pid that was collected and reused.
    const pid_t bystander = spawn_sleeper();
    ASSERT_GT(bystander, 0);
    h.child = std::make_unique<velora::MpvChild>();
    h.child->pid = bystander;
    h.child->exit_status = 0;

    velora::quit_mpv(h);

    EXPECT_EQ(h.child, nullptr);
    int status = 0;
    EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0);  // still running
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, &status, 0);
}

// The path joins TMPDIR, a fixed prefix, the pid and .sock. A trailing slash in TMPDIR is not
// doubled, and a byte that is not valid UTF-8 is replaced rather than copied.
TEST(MpvSocketPath, NamesTheProcessInTheTemporaryDirectory) {
    {
        ScopedEnv env("TMPDIR", "/run/t");
        EXPECT_EQ(velora::mpv_socket_path(4711), "/run/t/velora-mpv-4711.sock");
    }
    {
        ScopedEnv env("TMPDIR", "/run/\xFFt/");
        EXPECT_EQ(velora::mpv_socket_path(4242), "/run/\xEF\xBF\xBDt/velora-mpv-4242.sock");
    }
}

}  // namespace

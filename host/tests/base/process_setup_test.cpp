/*
 * Tests three process-wide setup calls: settle_std_descriptors, ignore_sigpipe and fatal. Each
 * test runs in a forked child, so closed descriptors, a changed signal disposition or an abort
 * never reach the test runner. The child reports back through its exit code, its terminating
 * signal or a pipe.
 */
#include "base/process_setup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a forked child and answers its exit code (-1 when it died
// by a signal), so process-wide changes stay out of the test runner.
template <class F>
int in_child(F body) {
    const pid_t pid = ::fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the runner.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal gives -1, which no test expects, so it fails the comparison.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// readlink does not terminate what it writes, so the returned length builds the string; on Linux
// each /proc/self/fd entry is a link naming the opened file.
bool is_dev_null(int fd) {
    char buf[64] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == "/dev/null";
}

TEST(ProcessSetup, ReopensClosedStandardDescriptorsOnDevNull) {
    struct Row {
        const char* label;
        bool close0, close1, close2;
    } rows[] = {
        {"stdin closed", true, false, false},
        {"stdin and stdout closed", true, true, false},
        {"all three closed", true, true, true},
        {"only stderr closed", false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const int code = in_child([&] {
            if (r.close0) ::close(0);
            if (r.close1) ::close(1);
            if (r.close2) ::close(2);
            velora::settle_std_descriptors();
            int bad = 0;
            // Each failed check sets its own bit in the exit code: 1, 2 and 4 for descriptors 0 to
            // 2, and 8 if a new descriptor lands at 2 or below.
            if (r.close0 && !is_dev_null(0)) bad |= 1;
            if (r.close1 && !is_dev_null(1)) bad |= 2;
            if (r.close2 && !is_dev_null(2)) bad |= 4;
            // The next descriptor opened must not land in a standard slot.
            const int fd = ::dup(0);
            if (fd <= 2) bad |= 8;
            return bad;
        });
        EXPECT_EQ(code, 0);
    }
}

TEST(ProcessSetup, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
    const int code = in_child([] {
        velora::ignore_sigpipe();
        int fds[2];
        if (::pipe(fds) != 0) return 2;
        ::close(fds[0]);
        const ssize_t n = ::write(fds[1], "x", 1);
        // Without ignore_sigpipe the default SIGPIPE action would end the child and give -1; with
        // it the write returns -1 and sets errno to EPIPE.
        return (n == -1 && errno == EPIPE) ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(ProcessSetup, FatalWritesItsMessageAndAborts) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 2);
        velora::fatal("unable to create thread with 8MiB stack");
    }
    ::close(fds[1]);
    std::string out;
    char buf[128];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(out, "unable to create thread with 8MiB stack\n");
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

}  // namespace

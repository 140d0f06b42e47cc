#include "base/process_setup.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace velora {

namespace {

// One write, straight to the descriptor: nothing buffered is lost when the
// process then ends without unwinding.
void write_error_line(std::string_view message) {
    std::string line(message);
    line.push_back('\n');
    [[maybe_unused]] const auto n = ::write(2, line.data(), line.size());
}

}  // namespace

void fatal(std::string_view message) {
    write_error_line(message);
    std::abort();
}

void exit_failed(std::string_view message) {
    write_error_line(message);
    ::_exit(1);
}

void settle_std_descriptors() {
    int dev_null = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (dev_null == -1) {
            // Every lower slot is open by now, so open() fills exactly this one.
            dev_null = open("/dev/null", O_RDWR);
            if (dev_null != fd) std::abort();
        } else if (dup2(dev_null, fd) != fd) {
            std::abort();
        }
    }
}

void ignore_sigpipe() {
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) std::abort();
}

}  // namespace velora

#include "mpv/mpv_handle.hpp"

#include "base/diagnostic_log.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"

#include <csignal>
#include <string>
#include <unistd.h>

namespace velora {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

MpvChild::~MpvChild() {
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(stderr_fd);
}

std::string mpv_socket_path(pid_t pid) {
    return lossy_utf8(join_path(temp_dir(), "velora-mpv-" + std::to_string(pid) + ".sock"));
}

bool send_mpv_command(MpvHandle& handle, MpvCmd command) {
    std::lock_guard lock(handle.commands_mutex);
    if (!handle.commands) return false;
    // A refused command comes back and dies here, closing any reply channel.
    return !handle.commands->send(std::move(command)).has_value();
}

void quit_mpv(MpvHandle& handle) {
    write_log_line("[destroy] quitting mpv");
    send_mpv_command(handle, mpv_cmd::Quit{});
    std::lock_guard lock(handle.child_mutex);
    std::unique_ptr<MpvChild> child = std::move(handle.child);
    // A collected process id may already belong to someone else.
    if (child && !child->exit_status && child->pid > 0) ::kill(child->pid, SIGKILL);
    // Releasing the child closes its pipes; nobody waits for the process.
}

}  // namespace velora

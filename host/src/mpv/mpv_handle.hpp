#pragma once
#include "mpv/mpv_cmd.hpp"
#include "platform/channel.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velora {

// The external player process as a controller would keep it.
struct MpvChild {
    pid_t pid = -1;
    std::optional<int> exit_status;  // set once the process has been collected
    // The child's standard pipes (-1 when absent); closed with the child.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;

    MpvChild() = default;
    MpvChild(const MpvChild&) = delete;
    MpvChild& operator=(const MpvChild&) = delete;
    ~MpvChild();
};

// The host's one handle on an external mpv player. No part of the program
// starts a player or a controller, so both slots stay empty and every post is
// refused; a controller would fill them without changes elsewhere.
struct MpvHandle {
    explicit MpvHandle(std::string socket) : socket_path(std::move(socket)) {}

    const std::string socket_path;

    std::mutex child_mutex;
    std::unique_ptr<MpvChild> child;

    std::mutex commands_mutex;
    std::optional<Sender<MpvCmd>> commands;
};

// "velora-mpv-<pid>.sock" in the temporary directory, as valid UTF-8.
std::string mpv_socket_path(pid_t pid);

// Queues the command for the controller: true when queued, false when there
// is no controller or it has gone (the command is then destroyed at once).
bool send_mpv_command(MpvHandle& handle, MpvCmd command);

// Logs "[destroy] quitting mpv", asks the controller to quit and kills a
// player process that has not been collected; never waits for it.
void quit_mpv(MpvHandle& handle);

}  // namespace velora

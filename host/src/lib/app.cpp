/*
 * Starts the program. It creates the shared mpv handle at a socket path derived from the process
 * id and registers AppState and the main-window setup hook with the builder. It then builds the
 * application context on a dedicated 8 MiB-stack thread and runs the event loop, quitting mpv when
 * exit is requested. A failure at any step ends the process through fatal.
 */
#include "lib/app.hpp"

#include "context/app_context.hpp"
#include "lib/app_state.hpp"
#include "lib/main_window_setup.hpp"
#include "lib/process_setup.hpp"
#include "mpv/mpv_handle.hpp"
#include "platform/application.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace velora {
namespace {

// 8 × 1024 × 1024 = 8388608 bytes.
constexpr std::size_t k_context_stack_bytes = 8U * 1024U * 1024U;

// The context is large and built once: give it a thread with room for it
// and wait, so nothing else runs beside the build.
AppContext build_context_on_big_stack() {
    // Job sits on the caller's stack and stays valid for the worker, because pthread_join returns
    // only after the worker finishes. The worker fills either `context` or `failure`.
    struct Job {
        std::optional<AppContext> context;
        std::string failure;
    } job;
    pthread_attr_t attr;
    pthread_t thread;
    // The || chain stops at the first call that fails, so the thread is created only after both
    // attribute calls succeed.
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, k_context_stack_bytes) != 0 ||
        pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                auto* j = static_cast<Job*>(p);
                // An exception must not leave the thread's entry function. It is turned into text
                // here and reported after the join.
                try {
                    j->context = build_app_context();
                } catch (const std::exception& e) {
                    j->failure = e.what();
                } catch (...) {
                    j->failure = "unknown failure";
                }
                return nullptr;
            },
            &job) != 0) {
        fatal("unable to create thread with 8MiB stack");
    }
    pthread_attr_destroy(&attr);
    // Joining also orders the worker's writes before the reads of `job` below, so no lock is
    // needed.
    pthread_join(thread, nullptr);
    if (!job.context) fatal("failed to build the application context: " + job.failure);
    return std::move(*job.context);
}

}  // namespace

void run() {
    // One handle is shared by AppState and the exit callback, which captures the shared_ptr by
    // value and so keeps it alive.
    auto mpv = std::make_shared<MpvHandle>(mpv_socket_path(::getpid()));

    platform::AppBuilder builder;
    builder.manage(std::make_shared<AppState>(mpv));
    builder.setup(setup_main_window);

    const AppContext context = build_context_on_big_stack();
    std::string error;
    auto app = builder.build(context, error);
    if (!app) fatal("error while running Velora Player: " + error);

    app->run([mpv](platform::RunEvent e) {
        if (e == platform::RunEvent::exit_requested) quit_mpv(*mpv);
    });
    std::abort();  // the event loop never hands the thread back
}

}  // namespace velora

#include "app/app.hpp"

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "app/main_window_setup.hpp"
#include "base/process_setup.hpp"
#include "context/app_context.hpp"
#include "mpv/mpv_handle.hpp"
#include "net/film_relay.hpp"
#include "net/serve.hpp"
#include "platform/application.hpp"
#include "platform/worker_pool.hpp"
#include "updater/updater.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace velora {
namespace {

constexpr std::size_t k_context_stack_bytes = 8U * 1024U * 1024U;

// The context is large and built once: give it a thread with room for it
// and wait, so nothing else runs beside the build.
AppContext build_context_on_big_stack() {
    struct Job {
        std::optional<AppContext> context;
        std::string failure;
    } job;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, k_context_stack_bytes) != 0 ||
        pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                auto* j = static_cast<Job*>(p);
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
    pthread_join(thread, nullptr);
    if (!job.context) fatal("failed to build the application context: " + job.failure);
    return std::move(*job.context);
}

}  // namespace

void run() {
    // Read before anything can replace the program's directory: an update
    // swaps it, and the running file's link then names the removed one.
    (void)installed_program();
    auto mpv = std::make_shared<MpvHandle>(mpv_socket_path(::getpid()));

    auto state = std::make_shared<AppState>(mpv);

    platform::AppBuilder builder;
    builder.register_uri_scheme(
        "velorafetch", fetch_scheme_handler([](std::function<void()> task) { WorkerPool::shared().post(std::move(task)); },
                                            [](const platform::SchemeRequest& request) { return serve(request); }));
    // Films the page plays on demand reach the media element through the
    // host, so a server that ignores byte ranges cannot fail them.
    auto films = std::make_shared<FilmRelay>();
    builder.register_stream_scheme(std::string(FILM_SCHEME), [films](const platform::SchemeRequest& request, platform::StreamResponder& answer) {
        films->serve(request, answer);
    });
    builder.manage(state);
    // The dispatcher needs the application it is part of; it is set once
    // the application exists, before the event loop delivers any call.
    auto app_slot = std::make_shared<platform::Application*>(nullptr);
    builder.invoke_handler([app_slot, state](Invocation& call) {
        const CommandEnv env{**app_slot, state, [](std::function<void()> task) {
                                 WorkerPool::shared().post(std::move(task));
                             }};
        return invoke_handler(env, call);
    });
    builder.setup(setup_main_window);

    AppContext context = build_context_on_big_stack();
    std::string error;
    auto app = builder.build(std::move(context), error);
    // It fails only when no display can be opened: a matter of where the
    // program was started, not a fault worth a core file.
    if (!app) exit_failed("error while running Velora Player: " + error);
    *app_slot = app.get();

    app->run([mpv](platform::RunEvent e) {
        if (e == platform::RunEvent::exit_requested) quit_mpv(*mpv);
    });
    std::abort();  // the event loop never hands the thread back
}

}  // namespace velora

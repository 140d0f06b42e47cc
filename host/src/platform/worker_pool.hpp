#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace velora {

// The async runtime's workers. A task never waits behind a slow one: when
// no worker is idle for it, another thread is started, up to a cap far above
// any real load; idle workers end after a while. The queue has no bound and
// posting never blocks.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads = k_default_max_threads,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Waits for the workers to finish their tasks and end.
    ~WorkerPool();

    void post(std::function<void()> task);

    // Threads now running, idle or busy.
    [[nodiscard]] std::size_t thread_count() const;
    // Waits until at most `count` threads run; false when `timeout` passed first.
    [[nodiscard]] bool wait_thread_count_at_most(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` workers are idle, waiting for a task;
    // false when `timeout` passed first.
    [[nodiscard]] bool wait_idle_count_at_least(std::size_t count, std::chrono::milliseconds timeout) const;

    // The process-wide runtime, created on first use and never destroyed
    // (the process ends with _exit while tasks may still run).
    static WorkerPool& shared();

    // Enough for every request in flight of a busy page (tens) with room to spare.
    static constexpr std::size_t k_default_max_threads = 256;

private:
    void worker_loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    mutable std::condition_variable m_counts_changed;  // a worker ended or became idle
    std::deque<std::function<void()>> m_queue;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    const std::size_t m_max_threads;
    const std::chrono::milliseconds m_idle_timeout;
};

}  // namespace velora

/*
 * Runs posted tasks on detached threads that the pool starts on demand and that end themselves
 * after sitting idle. post and worker_loop share the queue and the thread and idle counts under
 * one mutex. m_ready wakes workers for a new task or for shutdown, and m_counts_changed tells the
 * destructor and the wait_ methods that a worker became idle or ended.
 */
#include "platform/worker_pool.hpp"

#include <thread>

namespace velora {

// A cap of 0 becomes 1, so a posted task always has at least one thread to run on.
WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_max_threads(max_threads == 0 ? 1 : max_threads), m_idle_timeout(idle_timeout) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_ready.notify_all();
    // Workers keep taking tasks after m_stopping is set and leave only on an empty queue, so this
    // returns once the queue is drained and the last worker has ended.
    m_counts_changed.wait(lock, [this] { return m_threads == 0; });
}

void WorkerPool::post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    // Each queued task needs a waiting worker of its own; a woken worker
    // leaves m_idle and takes its task under this lock, so the two counts
    // compare like for like.
    if (m_queue.size() > m_idle && m_threads < m_max_threads) {
        // Counted under the lock before the thread runs, so the next post and the destructor
        // already see it.
        ++m_threads;
        // The pool keeps no handle, only m_threads, which the worker lowers itself as it ends; the
        // lambda holds `this`, hence the destructor's wait for zero.
        std::thread([this] { worker_loop(); }).detach();
    } else {
        // At the cap the task stays queued until a busy worker finishes its own.
        m_ready.notify_one();
    }
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

bool WorkerPool::wait_thread_count_at_most(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_counts_changed.wait_for(lock, timeout, [&] { return m_threads <= count; });
}

bool WorkerPool::wait_idle_count_at_least(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_counts_changed.wait_for(lock, timeout, [&] { return m_idle >= count; });
}

void WorkerPool::worker_loop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_queue.empty()) {
            ++m_idle;
            m_counts_changed.notify_all();
            // With a predicate, wait_for is false only when the timeout passed with no task and no
            // stop, and then the worker ends.
            const bool woke = m_ready.wait_for(lock, m_idle_timeout, [this] { return !m_queue.empty() || m_stopping; });
            --m_idle;
            if (!woke || (m_queue.empty() && m_stopping)) break;
            if (m_queue.empty()) continue;
        }
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        // Unlocked while the task runs, so a task may itself post.
        lock.unlock();
        task();
        task = nullptr;  // destroy captures outside the lock
        lock.lock();
    }
    --m_threads;
    m_counts_changed.notify_all();
}

WorkerPool& WorkerPool::shared() {
    static auto* pool = new WorkerPool();
    return *pool;
}

}  // namespace velora

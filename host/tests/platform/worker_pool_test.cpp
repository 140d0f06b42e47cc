#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A gate tasks wait on until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int done = 0;
    void wait_open() {
        std::unique_lock l(m);
        cv.wait(l, [this] { return open; });
    }
    void release() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
    void finished() {
        std::lock_guard l(m);
        ++done;
        cv.notify_all();
    }
    // Guards against a hang, not a speed check: the deadline is minutes.
    bool wait_done(int n) {
        std::unique_lock l(m);
        return cv.wait_for(l, 2min, [&] { return done >= n; });
    }
};

TEST(WorkerPool, SlowTasksNeverHoldUpOthers) {
    velora::WorkerPool pool;
    Gate slow;
    Gate fast;
    constexpr int k_slow = 64;  // as many stuck requests as the page may have in flight
    for (int i = 0; i < k_slow; ++i)
        pool.post([&] {
            slow.wait_open();
            slow.finished();
        });
    constexpr int k_fast = 100;
    for (int i = 0; i < k_fast; ++i) pool.post([&] { fast.finished(); });
    EXPECT_TRUE(fast.wait_done(k_fast));
    slow.release();
    EXPECT_TRUE(slow.wait_done(k_slow));
}

TEST(WorkerPool, TasksPostedToIdleWorkersEachGetAWorkerOfTheirOwn) {
    velora::WorkerPool pool(16, 2min);
    // Two workers, both back to waiting for work.
    Gate warm;
    for (int i = 0; i < 2; ++i)
        pool.post([&] {
            warm.finished();
            warm.wait_open();
        });
    ASSERT_TRUE(warm.wait_done(2));
    warm.release();
    ASSERT_TRUE(pool.wait_idle_count_at_least(2, 2min));
    ASSERT_EQ(pool.thread_count(), 2U);

    // Posted back to back, before a woken worker has taken its task: each
    // one must still run beside the others, none queued behind a held one.
    constexpr int k_held = 6;
    Gate held;
    for (int i = 0; i < k_held; ++i)
        pool.post([&] {
            held.finished();
            held.wait_open();
        });
    EXPECT_TRUE(held.wait_done(k_held));
    EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(k_held));
    held.release();
}

TEST(WorkerPool, QueuesBeyondItsThreadCapWithoutBlockingThePoster) {
    velora::WorkerPool pool(2);
    Gate g;
    for (int i = 0; i < 10; ++i)
        pool.post([&] {
            g.wait_open();
            g.finished();
        });
    EXPECT_LE(pool.thread_count(), 2U);
    g.release();
    EXPECT_TRUE(g.wait_done(10));
}

TEST(WorkerPool, IdleWorkersEndAndNewOnesStartOnDemand) {
    velora::WorkerPool pool(8, 1ms);
    Gate g;
    g.release();
    pool.post([&] { g.finished(); });
    EXPECT_TRUE(g.wait_done(1));
    // Minutes: a guard against a worker that never ends, not a speed check.
    ASSERT_TRUE(pool.wait_thread_count_at_most(0, 2min));
    pool.post([&] { g.finished(); });
    EXPECT_TRUE(g.wait_done(2));
}

}  // namespace

/*
 * make_channel and make_oneshot each create one shared State that both ends hold, so the two ends
 * stay tied however they are moved. A Sender can be copied, and every copy pushes into the same
 * queue under the State's mutex. Only make_channel can build a Sender, so each one has a Receiver
 * to answer it. The Receiver pops from that queue under the same lock and marks the State closed
 * when it is closed or destroyed. A OneShotSender sets done once, from send or from being dropped.
 * Its receiver tells the two apart by whether a value was stored.
 */
#pragma once
// Queues between threads: an unbounded many-producer, one-consumer channel
// whose senders learn when the receiver is gone, and a one-shot reply whose
// waiter wakes at once when the sender is dropped unanswered.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velora {

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    // Queues the value behind every value sent before it, from any thread.
    // Answers the value back, unsent, when the receiver has been dropped.
    std::optional<T> send(T value) {
        std::lock_guard lock(m_state->mutex);
        // The closed flag is read under the same lock close takes, so a send can never slip a
        // value into a queue that close has already emptied.
        if (m_state->receiver_closed) return std::optional<T>(std::move(value));
        m_state->queue.push_back(std::move(value));
        // notify_one is enough: only the one Receiver ever waits on this condition.
        m_state->ready.notify_one();
        return std::nullopt;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        bool receiver_closed = false;
    };
    explicit Sender(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    std::shared_ptr<State> m_state;

    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    friend class Receiver<T>;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    // Destroying the receiver closes it, so senders learn at once that nobody will read.
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        std::lock_guard lock(m_state->mutex);
        return pop_locked();
    }

    std::optional<T> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_state->mutex);
        // The predicate guards against spurious wakeups. On timeout the queue is still empty, so
        // pop_locked answers none: recv_for(100ms) with nothing sent returns nullopt after about
        // 100 ms.
        m_state->ready.wait_for(lock, timeout, [this] { return !m_state->queue.empty(); });
        return pop_locked();
    }

    // Every later send answers its value back; queued values are dropped.
    void close() {
        if (!m_state) return;
        // Queued values are swapped out and destroyed only when close returns, after the lock is
        // released, so their destructors never run with the mutex held.
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->receiver_closed = true;
            dropped.swap(m_state->queue);
        }
        // With the state released, a second close, or the destructor after an explicit close,
        // returns at the null check.
        m_state.reset();
    }

private:
    using State = typename Sender<T>::State;
    explicit Receiver(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    // Callers must already hold m_state->mutex.
    std::optional<T> pop_locked() {
        if (m_state->queue.empty()) return std::nullopt;
        T v = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        return v;
    }
    std::shared_ptr<State> m_state;

    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<typename Sender<T>::State>();
    return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
class OneShotReceiver;

enum class OneShotStatus { value, closed, timeout };

template <class T>
class OneShotSender {
public:
    // The moved-from sender keeps a null state, so its destructor wakes no one.
    OneShotSender(OneShotSender&& o) noexcept : m_state(std::move(o.m_state)) {}
    OneShotSender& operator=(OneShotSender&& o) noexcept {
        if (this != &o) {
            // Assigning over a live sender first drops it, so its own waiter wakes and sees
            // closed.
            drop();
            m_state = std::move(o.m_state);
        }
        return *this;
    }
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    // Dropped unanswered: the waiter wakes at once and sees `closed`.
    ~OneShotSender() { drop(); }

    void send(T value) {
        if (!m_state) return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->value = std::move(value);
            m_state->done = true;
        }
        // Both the value and done are set under the lock before waking, so a waiter can never see
        // done without the value.
        m_state->ready.notify_all();
        // Releasing the state makes a second send, and the later destructor, do nothing; the first
        // answer stands.
        m_state.reset();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        bool done = false;
    };
    explicit OneShotSender(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    void drop() {
        if (!m_state) return;
        {
            std::lock_guard lock(m_state->mutex);
            // done is set with no value stored, which wait_for reports as closed.
            m_state->done = true;
        }
        m_state->ready.notify_all();
        m_state.reset();
    }
    std::shared_ptr<State> m_state;

    template <class U>
    friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_oneshot();
    friend class OneShotReceiver<T>;
};

template <class T>
class OneShotReceiver {
public:
    // Waits at most `timeout`; `out` receives the value when one came.
    OneShotStatus wait_for(std::chrono::milliseconds timeout, std::optional<T>& out) {
        std::unique_lock lock(m_state->mutex);
        // wait_for with a predicate answers false only when done is still false at the deadline.
        if (!m_state->ready.wait_for(lock, timeout, [this] { return m_state->done; })) return OneShotStatus::timeout;
        if (!m_state->value) return OneShotStatus::closed;
        out = std::move(m_state->value);
        return OneShotStatus::value;
    }

private:
    using State = typename OneShotSender<T>::State;
    explicit OneShotReceiver(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    std::shared_ptr<State> m_state;

    template <class U>
    friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_oneshot();
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot() {
    auto state = std::make_shared<typename OneShotSender<T>::State>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace velora

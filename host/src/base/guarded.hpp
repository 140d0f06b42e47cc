#pragma once
#include <mutex>
#include <utility>

namespace velora {

// A value behind its own mutex, held only to copy the value in or out, so no
// two of these locks are ever held together or across a wait.
template <class T>
class Guarded {
public:
    explicit Guarded(T v = T{}) : m_value(std::move(v)) {}
    [[nodiscard]] T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T v) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(v);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

}  // namespace velora

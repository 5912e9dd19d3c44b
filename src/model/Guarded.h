#pragma once

#include <mutex>
#include <utility>

namespace velloran {

// A setting the window's dialogs change while a run reads it on its own thread: every read is a
// whole copy taken under a lock.
template <class T> class Guarded {
public:
    Guarded() = default;
    Guarded(T value) : m_value(std::move(value)) {}  // NOLINT: stands for a plain T
    Guarded(const Guarded& other) : m_value(other.get()) {}
    Guarded& operator=(const Guarded& other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    Guarded& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    T get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    operator T() const { return get(); }  // NOLINT: reads as the plain value
    friend bool operator==(const Guarded& a, const T& b) { return a.get() == b; }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace velloran

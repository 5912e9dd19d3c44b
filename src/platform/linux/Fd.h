/*
 * Move-only owner of a descriptor: a move leaves the source at -1, so only one Fd closes it, and
 * release hands it out without closing.
 */
#pragma once

#include <utility>

#include <unistd.h>

namespace velloran {

// Owns one file descriptor and closes it.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        // Negative values, the default -1 included, are never closed.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

}  // namespace velloran

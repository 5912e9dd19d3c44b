#pragma once

#include <stdexcept>
#include <string>

namespace velloran {

// A platform operation failed. The code is a whole number chosen by the platform (errno on Linux);
// callers show it and never interpret it.
class PlatformError : public std::runtime_error {
public:
    // passGoesOn: only one entry of a directory pass failed (its name cannot be written as a
    // drive-letter path, or it cannot be examined); the pass keeps its position and the next
    // fetch continues after it.
    explicit PlatformError(int code, const std::string& what = {}, bool passGoesOn = false)
        : std::runtime_error(what.empty() ? "platform error " + std::to_string(code) : what),
          m_code(code), m_passGoesOn(passGoesOn) {}

    int code() const noexcept { return m_code; }
    bool passGoesOn() const noexcept { return m_passGoesOn; }

private:
    int m_code;
    bool m_passGoesOn;
};

}  // namespace velloran

#pragma once

#include <stdexcept>
#include <string>

namespace velloran {

// A platform operation failed. The code is a whole number chosen by the platform (errno on Linux);
// callers show it and never interpret it.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(int code, const std::string& what = {})
        : std::runtime_error(what.empty() ? "platform error " + std::to_string(code) : what),
          m_code(code)
    {}

    int code() const noexcept { return m_code; }

private:
    int m_code;
};

}  // namespace velloran

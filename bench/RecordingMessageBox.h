#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/WindowServices.h"

namespace velloran::bench {

// Stands in for the modal message box: notes the text and the time, and returns at once, as if
// the user had pressed OK straight away.
class RecordingMessageBox : public MessageBox {
public:
    using Clock = std::chrono::steady_clock;

    struct Shown {
        std::string text;
        Clock::time_point at;
    };

    void show(const std::string& text, const std::string& title) override;
    void clear() { m_shown.clear(); }
    const std::vector<Shown>& shown() const { return m_shown; }

private:
    std::vector<Shown> m_shown;
};

}  // namespace velloran::bench

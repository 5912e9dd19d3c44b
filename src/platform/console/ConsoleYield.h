#pragma once

#include <functional>
#include <utility>

#include "platform/WindowServices.h"

namespace velloran {

// No events to run on the command line: a yield only looks whether the user asked to stop
// (Ctrl+C), which is what the abort button's click would do in the window.
class ConsoleYield : public EventYield {
public:
    explicit ConsoleYield(std::function<void()> poll) : m_poll(std::move(poll)) {}
    void yield() override { m_poll(); }

private:
    std::function<void()> m_poll;
};

}  // namespace velloran

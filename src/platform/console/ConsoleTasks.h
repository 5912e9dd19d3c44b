#pragma once

#include <functional>

#include "platform/WindowServices.h"

namespace velloran {

// The command line has no window to keep answering: a question is answered where it is asked.
class ConsoleTasks : public TaskRunner {
public:
    void runAside(std::function<void()> work, std::function<void()> then) override
    {
        work();
        then();
    }
};

}  // namespace velloran

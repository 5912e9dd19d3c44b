#pragma once

#include <string>
#include <vector>

#include "platform/WindowServices.h"
#include "platform/console/ConsoleProgress.h"

namespace velloran {

// A message box on the command line: its text on a line of standard error; nobody has to
// close it.
class ConsoleMessages : public MessageBox {
public:
    explicit ConsoleMessages(ConsoleProgress& progress) : m_progress(progress) {}
    void show(const std::string& text, const std::string& /*title*/) override
    {
        m_progress.finish();
        m_progress.printLine(text);
        shown.push_back(text);
    }

    std::vector<std::string> shown;

private:
    ConsoleProgress& m_progress;
};

}  // namespace velloran

#pragma once

#include <string>
#include <utility>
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
        m_progress.printLine(m_prefix + text);
        shown.push_back(text);
    }

    // Put before every message from now on, such as the drive it is about.
    void setPrefix(std::string prefix) { m_prefix = std::move(prefix); }

    std::vector<std::string> shown;

private:
    ConsoleProgress& m_progress;
    std::string m_prefix;
};

}  // namespace velloran

#pragma once

#include "platform/WindowServices.h"
#include "platform/console/ConsoleProgress.h"

namespace velloran {

// One of the run's labels, shown as its part of the progress line.
class ConsoleLabel : public Label {
public:
    ConsoleLabel(ConsoleProgress& progress, std::size_t part) : m_progress(progress), m_part(part)
    {}
    void setCaption(const std::string& caption) override { m_progress.setPart(m_part, caption); }

private:
    ConsoleProgress& m_progress;
    std::size_t m_part;
};

}  // namespace velloran

#pragma once

#include <string>

#include "platform/WindowServices.h"

namespace velloran {

// The main window's stand-in on the command line: it keeps its caption and shows nothing.
class ConsoleWindow : public Window {
public:
    void setCaption(const std::string& caption) override { m_caption = caption; }
    std::string caption() const override { return m_caption; }
    void close() override {}

private:
    std::string m_caption;
};

}  // namespace velloran

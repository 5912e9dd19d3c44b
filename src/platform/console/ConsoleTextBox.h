#pragma once

#include <algorithm>
#include <string>

#include "platform/WindowServices.h"

namespace velloran {

// The other-errors box on the command line: its text in memory, as the logic reads it back.
class ConsoleTextBox : public TextBox {
public:
    std::string text() const override { return m_text; }
    void setText(const std::string& text) override
    {
        m_text = text;
        m_caret = 0;
    }
    void setCaret(int position) override
    {
        m_caret = position <= 0 ? 0 : std::min(static_cast<std::size_t>(position), m_text.size());
    }
    void insertAtCaret(const std::string& text) override
    {
        m_text.insert(m_caret, text);
        m_caret += text.size();
    }
    void append(const std::string& text) override { m_text += text; }

private:
    std::string m_text;
    std::size_t m_caret = 0;
};

}  // namespace velloran

#include "dialogs/Form2.h"

#include <cctype>
#include <charconv>

namespace velloran {

Form2::Form2(Module1& settings, TextBox& text1, Window& window)
    : m_settings(settings), m_text1(text1), m_window(window)
{
}

void Form2::Form_Load() { m_text1.setText(std::to_string(m_settings.ReadByteSize)); }

void Form2::Command1_Click() { m_window.close(); }

void Form2::Form_Unload() { m_settings.ReadByteSize = parseReadByteSize(m_text1.text()); }

std::int32_t Form2::parseReadByteSize(const std::string& text)
{
    // Whole numbers with an optional sign and surrounding blanks; anything else, or a size that
    // cannot be read with (below 1, or a buffer too large to have), gives the default.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin < end && text[begin] == '+')
        ++begin;
    long long value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last)
        return DefaultReadByteSize;
    if (value < 1 || value > MaxReadByteSize)
        return DefaultReadByteSize;
    return static_cast<std::int32_t>(value);
}

}  // namespace velloran

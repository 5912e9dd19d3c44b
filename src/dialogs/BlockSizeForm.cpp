#include "dialogs/BlockSizeForm.h"

#include <cctype>
#include <charconv>

namespace velloran {

BlockSizeForm::BlockSizeForm(Settings& settings, TextBox& blockSizeEdit, Window& window)
    : m_settings(settings), m_blockSizeEdit(blockSizeEdit), m_window(window)
{}

void BlockSizeForm::load() { m_blockSizeEdit.setText(std::to_string(m_settings.blockSize)); }

void BlockSizeForm::ok() { m_window.close(); }

void BlockSizeForm::closing() { m_settings.blockSize = parseBlockSize(m_blockSizeEdit.text()); }

std::int32_t BlockSizeForm::parseBlockSize(const std::string& text)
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
        return DefaultBlockSize;
    if (value < 1 || value > MaxBlockSize)
        return DefaultBlockSize;
    return static_cast<std::int32_t>(value);
}

}  // namespace velloran

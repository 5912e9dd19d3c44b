#include "dialogs/BlockSizeForm.h"

#include <charconv>

#include "model/TextHelpers.h"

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
    const std::string number = withoutSurroundingBlanks(text);
    const std::size_t begin = number.starts_with('+') ? 1 : 0;
    long long value = 0;
    const char* first = number.data() + begin;
    const char* last = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last)
        return DefaultBlockSize;
    if (value < 1 || value > MaxBlockSize)
        return DefaultBlockSize;
    return static_cast<std::int32_t>(value);
}

}  // namespace velloran

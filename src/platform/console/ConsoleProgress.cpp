#include "platform/console/ConsoleProgress.h"

#include "platform/console/ConsoleSystem.h"

namespace velloran {
namespace {

// The longest start of `text` that fits `columns` terminal columns, counting a character from
// U+1000 on (CJK, kana, full-width forms) as two columns: a line wider than the terminal would
// wrap, and the carriage return would then rewrite only its last part.
std::string fitted(const std::string& text, int columns)
{
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int width = lead < 0xE1 ? 1 : 2;
        if (used + width > columns)
            break;
        used += width;
        at += length;
    }
    return text.substr(0, at);
}

}  // namespace
}  // namespace velloran

namespace velloran {

ConsoleProgress::ConsoleProgress(std::FILE* stream, bool terminal)
    : m_stream(stream), m_terminal(terminal)
{}

void ConsoleProgress::setPart(std::size_t part, const std::string& text)
{
    // A name from the disc may hold a tab or a line break, which would break the line.
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    const std::lock_guard lock(m_mutex);
    if (part >= m_parts.size() || m_parts[part] == shown)
        return;
    m_parts[part] = shown;
    m_changed = true;
    draw(false);
}

void ConsoleProgress::printLine(const std::string& text)
{
    const std::lock_guard lock(m_mutex);
    if (m_onLine)
        std::fputs("\r\x1b[K", m_stream);
    m_onLine = false;
    std::fprintf(m_stream, "%s\n", text.c_str());
    std::fflush(m_stream);
}

void ConsoleProgress::finish()
{
    const std::lock_guard lock(m_mutex);
    draw(true);
    if (m_onLine)
        std::fputs("\n", m_stream);
    m_onLine = false;
    std::fflush(m_stream);
}

std::string ConsoleProgress::line() const
{
    std::string text;
    for (const std::string& part : m_parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += "  ";
        text += part;
    }
    return text;
}

void ConsoleProgress::draw(bool force)
{
    if (!m_changed)
        return;
    const Clock::time_point now = Clock::now();
    const auto interval =
        m_terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (!force && now - m_lastDraw < interval)
        return;
    m_lastDraw = now;
    m_changed = false;
    if (m_terminal) {
        std::fprintf(m_stream, "\r\x1b[K%s", fitted(line(), terminalColumns(m_stream)).c_str());
        m_onLine = true;
    } else {
        std::fprintf(m_stream, "%s\n", line().c_str());
    }
    std::fflush(m_stream);
}

}  // namespace velloran

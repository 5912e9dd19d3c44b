/*
 * Keeps the drive entries in memory: select() records a position and then runs the click handler,
 * which reads the new choice back through selectedText().
 */
#include "platform/console/ConsoleListBox.h"

#include <utility>

namespace velloran {

void ConsoleListBox::clear()
{
    m_items.clear();
    // With no selection, selectedText() gives an empty string until the next select().
    m_selected = -1;
}

void ConsoleListBox::addItem(const std::string& text) { m_items.push_back(text); }

int ConsoleListBox::count() const { return static_cast<int>(m_items.size()); }

void ConsoleListBox::select(int position)
{
    // An out-of-range position changes nothing and calls no handler.
    if (position < 0 || position >= count())
        return;
    m_selected = position;
    if (m_clicked)
        m_clicked();
}

std::string ConsoleListBox::selectedText() const
{
    return m_selected >= 0 ? m_items[static_cast<std::size_t>(m_selected)] : std::string();
}

void ConsoleListBox::setClickHandler(std::function<void()> handler)
{
    m_clicked = std::move(handler);
}

}  // namespace velloran

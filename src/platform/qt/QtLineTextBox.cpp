/*
 * Wraps a QLineEdit for the logic's one-line text boxes, converting between UTF-8 std::string and
 * QString and keeping the caret where callers expect it.
 */
#include "platform/qt/QtLineTextBox.h"

#include <algorithm>

#include <QLineEdit>

namespace velloran {

QtLineTextBox::QtLineTextBox(QLineEdit* edit) : m_edit(edit) {}

std::string QtLineTextBox::text() const { return m_edit->text().toStdString(); }

void QtLineTextBox::setText(const std::string& text)
{
    m_edit->setText(QString::fromStdString(text));
}

void QtLineTextBox::setCaret(int position)
{
    const std::string text = this->text();
    // Clamps the byte count to the text, then counts the UTF-16 units of that prefix: in "éa",
    // byte 2 gives caret 1.
    const auto bytes =
        position <= 0 ? 0 : std::min(static_cast<std::size_t>(position), text.size());
    const QString before = QString::fromStdString(text.substr(0, bytes));
    m_edit->setCursorPosition(static_cast<int>(before.size()));
}

void QtLineTextBox::insertAtCaret(const std::string& text)
{
    m_edit->insert(QString::fromStdString(text));
}

void QtLineTextBox::append(const std::string& text)
{
    // Saved and restored because setText moves the caret to the end.
    const int caret = m_edit->cursorPosition();
    m_edit->setText(m_edit->text() + QString::fromStdString(text));
    m_edit->setCursorPosition(caret);
}

}  // namespace velloran

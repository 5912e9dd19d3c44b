#include "platform/qt/QtPlainTextBox.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace velloran {
namespace {

// Line ends of any kind become one paragraph break each.
QString rendered(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

QtPlainTextBox::QtPlainTextBox(QPlainTextEdit* edit, FrameScheduler& scheduler)
    : m_edit(edit), m_scheduler(scheduler)
{
    m_scheduler.addFlusher([this] { flush(); });
}

std::string QtPlainTextBox::text() const { return m_text; }

void QtPlainTextBox::setText(const std::string& text)
{
    m_text = text;
    m_caret = 0;
    changed();
}

void QtPlainTextBox::setCaret(int position)
{
    m_caret = position <= 0 ? 0 : std::min(static_cast<std::size_t>(position), m_text.size());
    changed();
}

void QtPlainTextBox::insertAtCaret(const std::string& text)
{
    m_text.insert(m_caret, text);
    m_caret += text.size();
    changed();
}

void QtPlainTextBox::changed()
{
    m_dirty = true;
    m_scheduler.requestFlush();
}

void QtPlainTextBox::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const QString shown = rendered(m_text);
    if (shown != m_shown) {
        if (!m_shown.isEmpty() && shown.startsWith(m_shown)) {
            // The usual change is a line added at the end: append instead of laying out anew.
            QTextCursor end(m_edit->document());
            end.movePosition(QTextCursor::End);
            end.insertText(shown.mid(m_shown.size()));
        } else {
            m_edit->setPlainText(shown);
        }
        m_shown = shown;
    }
    QTextCursor caret(m_edit->document());
    caret.setPosition(std::min<int>(static_cast<int>(rendered(m_text.substr(0, m_caret)).size()),
                                    m_edit->document()->characterCount() - 1));
    m_edit->setTextCursor(caret);
    m_edit->ensureCursorVisible();
}

}  // namespace velloran

#include "platform/qt/QtPlainTextBox.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace velloran {
namespace {

// Line ends of any kind become one paragraph break each.
QString rendered(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    m_replace = true;
    m_caretMoved = true;
    changed();
}

void QtPlainTextBox::setCaret(int position)
{
    m_caret = position <= 0 ? 0 : std::min(static_cast<std::size_t>(position), m_text.size());
    m_caretMoved = true;
    changed();
}

void QtPlainTextBox::insertAtCaret(const std::string& text)
{
    // Anywhere but the end, what the widget shows changes in the middle.
    if (m_caret < m_shownBytes)
        m_replace = true;
    m_text.insert(m_caret, text);
    m_caret += text.size();
    m_caretMoved = true;
    changed();
}

void QtPlainTextBox::append(const std::string& text)
{
    m_text += text;
    changed();
}

void QtPlainTextBox::changed() { m_scheduler.requestFlush(); }

void QtPlainTextBox::flush()
{
    if (m_replace) {
        m_edit->setPlainText(rendered(m_text));
        m_replace = false;
        m_shownBytes = m_text.size();
    } else if (m_shownBytes < m_text.size()) {
        std::size_t end = m_text.size();
        if (m_scheduler.inFrameFlush() && end - m_shownBytes > FrameBytes) {
            // Whole lines where there are any; the rest follows in the next frames.
            const std::size_t cut = m_text.rfind('\n', m_shownBytes + FrameBytes - 1);
            end = cut != std::string::npos && cut >= m_shownBytes ? cut + 1
                                                                  : m_shownBytes + FrameBytes;
            // Never inside a character.
            while (end > m_shownBytes + 1 &&
                   (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
                --end;
            m_scheduler.requestFlush();
        }
        // A line end split between two flushes would be shown as two: keep a lone CR back.
        if (m_text[end - 1] == '\r')
            --end;
        if (end > m_shownBytes) {
            QTextCursor cursor(m_edit->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(
                rendered(std::string_view(m_text).substr(m_shownBytes, end - m_shownBytes)));
        }
        m_shownBytes = end;
    }
    if (!m_caretMoved)
        return;
    m_caretMoved = false;
    QTextCursor caret(m_edit->document());
    caret.setPosition(std::min<int>(
        static_cast<int>(rendered(std::string_view(m_text).substr(0, m_caret)).size()),
        m_edit->document()->characterCount() - 1));
    m_edit->setTextCursor(caret);
    m_edit->ensureCursorVisible();
}

}  // namespace velloran

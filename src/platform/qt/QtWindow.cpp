/*
 * Wraps a top-level QWidget through a QPointer, so calls after the widget is destroyed do nothing.
 */
#include "platform/qt/QtWindow.h"

namespace velloran {

QtWindow::QtWindow(QWidget* window) : m_window(window) {}

void QtWindow::setCaption(const std::string& caption)
{
    if (m_window)
        m_window->setWindowTitle(QString::fromStdString(caption));
}

std::string QtWindow::caption() const
{
    return m_window ? m_window->windowTitle().toStdString() : std::string();
}

void QtWindow::close()
{
    if (!m_window || m_closing)
        return;
    // Set before the call, so a close handler that calls close() again returns at once.
    m_closing = true;
    m_window->close();
}

}  // namespace velloran

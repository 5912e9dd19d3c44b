/*
 * Lets file waits run the window's events, and asks the attached main window whether to give up
 * and when to paint.
 */
#include "platform/qt/QtWaiter.h"

#include <QCoreApplication>

#include "platform/qt/MainWindow.h"

namespace velloran {

void QtWaiter::whileWaiting() { QCoreApplication::processEvents(); }

bool QtWaiter::abandonWait() { return m_window && m_window->form().abandonsWaits(); }

void QtWaiter::readingAhead()
{
    if (m_window)
        m_window->paintAtGoodMoment();
}

void QtWaiter::attach(MainWindow& window, BackgroundFileServices& files)
{
    m_window = &window;
    // `files` is captured by reference, so it must outlive the window's close.
    window.setClosedHandler([&files] { files.shutDown(); });
}

}  // namespace velloran

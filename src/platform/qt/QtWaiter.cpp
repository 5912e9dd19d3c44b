#include "platform/qt/QtWaiter.h"

#include <QCoreApplication>

#include "platform/qt/MainWindow.h"

namespace velloran {

void QtWaiter::whileWaiting() { QCoreApplication::processEvents(); }

bool QtWaiter::abandonWait() { return m_abandon && m_abandon(); }

void QtWaiter::readingAhead()
{
    if (m_readingAhead)
        m_readingAhead();
}

void QtWaiter::attach(MainWindow& window, BackgroundFileServices& files)
{
    m_abandon = [&window] { return window.form().abandonsWaits(); };
    m_readingAhead = [&window] { window.paintAtGoodMoment(); };
    window.setClosedHandler([&files] { files.shutDown(); });
}

}  // namespace velloran

#include "platform/qt/QtWaiter.h"

#include <QCoreApplication>

#include "platform/qt/MainWindow.h"

namespace velloran {

void QtWaiter::whileWaiting() { QCoreApplication::processEvents(); }

bool QtWaiter::abandonWait() { return m_abandon && m_abandon(); }

void QtWaiter::attach(MainWindow& window, BackgroundFileServices& files)
{
    m_abandon = [&window] { return window.form().abandonsWaits(); };
    window.setClosedHandler([&files] { files.shutDown(); });
}

}  // namespace velloran

#include "platform/qt/QtYield.h"

#include <QCoreApplication>

namespace velloran {

QtYield::QtYield(FrameScheduler& scheduler, int frameMs)
    : m_scheduler(scheduler), m_frameMs(frameMs)
{}

void QtYield::yield()
{
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < m_frameMs)
        return;
    m_scheduler.flushIfDue();
    QCoreApplication::processEvents();
    // Measured after the events: a handler that ran long (a message box) earns no second pass.
    m_sinceEvents.restart();
}

}  // namespace velloran

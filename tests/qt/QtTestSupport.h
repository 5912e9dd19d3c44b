#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include "platform/qt/QtTaskRunner.h"

namespace velloran::qttest {

// Runs the event loop until `done` holds, as the window would meanwhile; false after ten seconds.
template <class Done> bool runEventsUntil(const Done& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(10000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The window keeps answering: a timer of 1 ms fires again and again while the test waits.
inline bool timersFire()
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    return runEventsUntil([&] { return ticks >= 3; });
}

// 1440 twips per inch at the DPI the widget sees.
inline int px(int twips, const QWidget* widget)
{
    return qRound(twips * widget->logicalDpiX() / 1440.0);
}

inline QRect twipsRect(int left, int top, int width, int height, const QWidget* widget)
{
    return {px(left, widget), px(top, widget), px(width, widget), px(height, widget)};
}

// The window's questions to the services still on their threads have come back: a fixture's
// services must outlive them.
inline void waitForQuestions()
{
    runEventsUntil([] { return QtTaskRunner::inFlight() == 0; });
}

// Clicks `button` of `window` and runs the event loop until the run it started has ended and
// every view shows it.
template <class Window> bool clickAndSettle(Window& window, const char* button)
{
    auto* widget = window.template findChild<QAbstractButton*>(QString::fromLatin1(button));
    if (!widget)
        return false;
    widget->click();
    const bool settled = runEventsUntil([&] { return window.settled(); });
    window.flushViews();
    return settled;
}

// The named widgets in the order the focus chain visits them, starting at `first`.
inline std::vector<std::string> focusChain(QWidget* first, const std::vector<std::string>& names)
{
    std::vector<std::string> order;
    QWidget* widget = first;
    do {
        const std::string name = widget->objectName().toStdString();
        if (std::find(names.begin(), names.end(), name) != names.end() &&
            std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    return order;
}

}  // namespace velloran::qttest

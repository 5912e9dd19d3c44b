/*
 * Converts twips to pixels at a widget's logical DPI and centres windows on their screen's
 * available area.
 */
#include "platform/qt/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtMath>

namespace velloran {

// 1440 twips per inch, rounded: 300 twips at 96 dpi are 20 pixels.
int twipsToPixels(int twips, int dpi) { return qRound(twips * static_cast<double>(dpi) / 1440.0); }

void placeInTwips(QWidget* widget, int left, int top, int width, int height)
{
    const int dpi = widget->logicalDpiX();
    widget->setGeometry(twipsToPixels(left, dpi), twipsToPixels(top, dpi),
                        twipsToPixels(width, dpi), twipsToPixels(height, dpi));
}

void centreOnScreen(QWidget* window)
{
    // Falls back to the primary screen, and does nothing if there is no screen. The frame size
    // includes the title bar and borders.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QRect(QPoint(), window->frameGeometry().size()).center());
}

}  // namespace velloran

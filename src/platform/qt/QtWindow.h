#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/WindowServices.h"

namespace velloran {

// A top-level window. Shutdown may ask a window to close from inside its own close handler, so
// a window that is closing or gone is not closed again.
class QtWindow : public Window {
public:
    explicit QtWindow(QWidget* window);

    void setCaption(const std::string& caption) override;
    std::string caption() const override;
    void close() override;

    // Called by the window's close handler when the close comes from elsewhere (the close box).
    void markClosing() { m_closing = true; }
    bool isClosing() const { return m_closing; }

private:
    QPointer<QWidget> m_window;
    bool m_closing = false;
};

}  // namespace velloran

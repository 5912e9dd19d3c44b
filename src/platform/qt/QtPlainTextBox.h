#pragma once

#include <QString>

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"

class QPlainTextEdit;

namespace velloran {

// The main window's multi-line, read-only text box. The logic's text, CR LF line ends included,
// is the authoritative copy and the caret counts its bytes; the widget shows it once per frame.
class QtPlainTextBox : public TextBox {
public:
    QtPlainTextBox(QPlainTextEdit* edit, FrameScheduler& scheduler);

    std::string text() const override;
    void setText(const std::string& text) override;
    void setCaret(int position) override;
    void insertAtCaret(const std::string& text) override;

private:
    void changed();
    void flush();

    QPlainTextEdit* m_edit;
    FrameScheduler& m_scheduler;
    std::string m_text;
    std::size_t m_caret = 0;
    QString m_shown;  // what the widget holds, as rendered
    bool m_dirty = false;
};

}  // namespace velloran

#pragma once

#include <QString>

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"

class QPlainTextEdit;

namespace velloran {

// The main window's multi-line, read-only text box. The logic's text, CR LF line ends included,
// is the authoritative copy and the caret counts its bytes; the widget shows it once per frame.
// Text appended at the end reaches the widget as an append, never as the whole text again, and
// at most FrameBytes of it per frame: laying out thousands of new lines at once would hold the
// window.
class QtPlainTextBox : public TextBox {
public:
    QtPlainTextBox(QPlainTextEdit* edit, FrameScheduler& scheduler);

    std::string text() const override;
    void setText(const std::string& text) override;
    void setCaret(int position) override;
    void insertAtCaret(const std::string& text) override;
    void append(const std::string& text) override;

    static constexpr std::size_t FrameBytes = std::size_t{64} * 1024;

private:
    void changed();
    void flush();

    QPlainTextEdit* m_edit;
    FrameScheduler& m_scheduler;
    std::string m_text;
    std::size_t m_caret = 0;
    // What the widget still lacks: the whole text anew, or only what was appended since.
    bool m_replace = false;
    std::size_t m_shownBytes = 0;  // the widget shows m_text up to here
    bool m_caretMoved = false;
};

}  // namespace velloran

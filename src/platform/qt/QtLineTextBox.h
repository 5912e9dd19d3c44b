#pragma once

#include "platform/WindowServices.h"

class QLineEdit;

namespace velloran {

// A dialog's one-line text box; the widget holds the text, since the user types into it.
class QtLineTextBox : public TextBox {
public:
    explicit QtLineTextBox(QLineEdit* edit);

    std::string text() const override;
    void setText(const std::string& text) override;
    // `position` counts the bytes of the UTF-8 text.
    void setCaret(int position) override;
    void insertAtCaret(const std::string& text) override;
    void append(const std::string& text) override;

private:
    QLineEdit* m_edit;
};

}  // namespace velloran

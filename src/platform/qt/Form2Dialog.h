#pragma once

#include <QWidget>

#include "dialogs/Form2.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velloran {

// The read-size dialog's window: caption "設定", Label1, Text1 and an OK button that is not
// the default. Closing it, by OK or the close box, writes ReadByteSize.
class Form2Dialog : public QWidget {
    Q_OBJECT

public:
    explicit Form2Dialog(Module1& settings);

    Form2& form() { return m_form; }
    QtWindow& windowAdapter() { return m_window; }

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_label1;
    QLineEdit* m_text1;
    QPushButton* m_command1;
    QtWindow m_window;
    QtLineTextBox m_text;
    Form2 m_form;
};

}  // namespace velloran

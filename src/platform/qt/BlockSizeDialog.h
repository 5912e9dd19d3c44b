#pragma once

#include <QWidget>

#include "dialogs/BlockSizeForm.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velloran {

// The read-size dialog's window: caption "設定", blockSizeLabel, blockSizeEdit and an OK button
// that is not the default. Closing it, by OK or the close box, writes blockSize.
class BlockSizeDialog : public QWidget {
    Q_OBJECT

public:
    explicit BlockSizeDialog(Settings& settings);

    BlockSizeForm& form() { return m_form; }
    QtWindow& windowAdapter() { return m_window; }

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_blockSizeLabel;
    QLineEdit* m_blockSizeEditWidget;
    QPushButton* m_okButton;
    QtWindow m_window;
    QtLineTextBox m_blockSizeEdit;
    BlockSizeForm m_form;
};

}  // namespace velloran

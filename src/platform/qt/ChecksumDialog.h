#pragma once

#include <QWidget>

#include "dialogs/ChecksumForm.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtWindow.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace velloran {

// The checksum dialog's window: discListsBox, listEdit with a browse button beside it, and OK.
// Closing it, by OK or the close box, writes the settings.
class ChecksumDialog : public QWidget {
    Q_OBJECT

public:
    explicit ChecksumDialog(Settings& settings);

    ChecksumForm& form() { return m_form; }
    QtWindow& windowAdapter() { return m_window; }

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A file chosen in the file dialog, as the drive-letter path the check reads it by.
    void browse();

    QCheckBox* m_discListsWidget;
    QLineEdit* m_listEditWidget;
    QPushButton* m_browseButton;
    QPushButton* m_okButton;
    QtWindow m_window;
    QtCheckBox m_discListsBox;
    QtLineTextBox m_listEdit;
    ChecksumForm m_form;
};

}  // namespace velloran

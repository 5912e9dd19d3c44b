#pragma once

#include <QWidget>

#include "dialogs/Form3.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtDriveList.h"
#include "platform/qt/QtFolderList.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velloran {

// The rescue settings dialog's window: caption "レスキュー設定", Check1, the frame Frame1 with
// Drive1, Dir1 and Text1, and an OK button that is not the default.
class Form3Dialog : public QWidget {
    Q_OBJECT

public:
    // mainWindow: the main window, whose caption an accepted OK rewrites.
    Form3Dialog(Module1& settings, FileServices& files, MessageBox& messages, Window& mainWindow);

    Form3& form() { return m_form; }
    QtWindow& windowAdapter() { return m_window; }

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCheckBox* m_check1;
    QGroupBox* m_frame1;
    QComboBox* m_drive1;
    QListWidget* m_dir1;
    QLineEdit* m_text1;
    QPushButton* m_command1;
    QtWindow m_window;
    QtCheckBox m_check;
    QtDriveList m_drive;
    QtFolderList m_dir;
    QtLineTextBox m_text;
    Form3 m_form;
};

}  // namespace velloran

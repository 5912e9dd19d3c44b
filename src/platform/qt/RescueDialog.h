#pragma once

#include <QWidget>

#include "dialogs/RescueForm.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtDriveCombo.h"
#include "platform/qt/QtFolderBrowser.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtTaskRunner.h"
#include "platform/qt/QtWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velloran {

// The rescue settings dialog's window: caption "レスキュー設定", rescueModeBox, the group
// destinationGroup holding driveCombo, folderBrowser and folderEdit, and an OK button that is not
// the default.
class RescueDialog : public QWidget {
    Q_OBJECT

public:
    // mainWindow: the main window, whose caption an accepted OK rewrites.
    RescueDialog(Settings& settings, DriveCatalogue& files, MessageBox& messages,
                 Window& mainWindow);

    RescueForm& form() { return m_form; }
    CheckBox& rescueModeBox() { return m_rescueModeBox; }
    QtWindow& windowAdapter() { return m_window; }

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCheckBox* m_rescueModeBoxWidget;
    QGroupBox* m_destinationGroup;
    QComboBox* m_driveComboWidget;
    QListWidget* m_folderBrowserWidget;
    QLineEdit* m_folderEditWidget;
    QPushButton* m_okButton;
    QtWindow m_window;
    QtCheckBox m_rescueModeBox;
    QtDriveCombo m_driveCombo;
    QtFolderBrowser m_folderBrowser;
    QtLineTextBox m_folderEdit;
    QtTaskRunner m_tasks{this};
    RescueForm m_form;
};

}  // namespace velloran

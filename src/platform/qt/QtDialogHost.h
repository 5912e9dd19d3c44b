#pragma once

#include <functional>
#include <vector>

#include <QPointer>

#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/AboutDialog.h"
#include "platform/qt/BlockSizeDialog.h"
#include "platform/qt/ChecksumDialog.h"
#include "platform/qt/RescueDialog.h"

namespace velloran {

// Creates the dialogs on demand, without owner and without blocking. A dialog that closes is
// forgotten at once (its window is destroyed a moment later), so the next opening creates it
// anew and runs its load handler.
class QtDialogHost : public DialogHost {
public:
    // mainWindow and messages are handed to the rescue dialog.
    QtDialogHost(Settings& settings, DriveCatalogue& files, MessageBox& messages,
                 Window& mainWindow);
    // Destroys the dialogs still alive, a hidden rescue dialog included.
    ~QtDialogHost() override;

    void showBlockSizeDialog() override;
    void showChecksumDialog() override;
    void showRescueDialog() override;
    void showAbout() override;
    CheckBox& loadRescueDialog() override;
    void closeBlockSizeDialog() override;
    void closeChecksumDialog() override;
    void closeRescueDialog() override;
    void closeAbout() override;

    // The open dialogs, or null.
    BlockSizeDialog* blockSizeDialog() const { return m_blockSizeDialog; }
    ChecksumDialog* checksumDialog() const { return m_checksumDialog; }
    RescueDialog* rescueDialog() const { return m_rescueDialog; }
    AboutDialog* about() const { return m_about; }

private:
    template <class Dialog> void showSettingsDialog(QPointer<Dialog>& open);
    RescueDialog* createRescueDialog();
    void track(QWidget* dialog);

    Settings& m_settings;
    DriveCatalogue& m_files;
    MessageBox& m_messages;
    Window& m_mainWindow;
    QPointer<BlockSizeDialog> m_blockSizeDialog;
    QPointer<ChecksumDialog> m_checksumDialog;
    QPointer<RescueDialog> m_rescueDialog;
    QPointer<AboutDialog> m_about;
    std::vector<QPointer<QWidget>> m_created;
};

}  // namespace velloran

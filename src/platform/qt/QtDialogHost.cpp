/*
 * Opens the program's dialogs on request and closes them. Each kind is held by a QPointer, which
 * Qt nulls when the widget is destroyed and which the dialog's closed signal clears at once, so a
 * show call after a close builds a new dialog and loads its form again. Every dialog made is also
 * kept in a list of guarded pointers, pruned whenever a new dialog is tracked, so that the
 * destructor can delete those still alive.
 */
#include "platform/qt/QtDialogHost.h"

#include <algorithm>

#include "platform/qt/AboutDialog.h"
#include "platform/qt/BlockSizeDialog.h"
#include "platform/qt/ChecksumDialog.h"
#include "platform/qt/RescueDialog.h"
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

// Brings an already visible window to the front instead of showing it again; centring applies only
// when it first appears, so a window the user moved keeps its place.
void showOrRaise(QWidget* window, bool centred)
{
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (centred)
        centreOnScreen(window);
    window->show();
}

}  // namespace

QtDialogHost::QtDialogHost(Settings& settings, DriveCatalogue& files, MessageBox& messages,
                           Window& mainWindow)
    : m_settings(settings), m_files(files), m_messages(messages), m_mainWindow(mainWindow)
{}

QtDialogHost::~QtDialogHost()
{
    // Entries whose dialogs were already destroyed yield null here, and deleting null does
    // nothing.
    for (const auto& dialog : m_created)
        delete dialog.data();
}

// A settings dialog made from the settings alone: created, loaded and forgotten when it closes.
template <class Dialog> void QtDialogHost::showSettingsDialog(QPointer<Dialog>& open)
{
    if (!open) {
        auto* dialog = new Dialog(m_settings);
        track(dialog);
        open = dialog;
        // The lambda captures the member QPointer by reference, so a close clears exactly the
        // pointer passed in.
        QObject::connect(dialog, &Dialog::closed, dialog, [&open] { open = nullptr; });
        dialog->form().load();
    }
    // Tested again rather than assumed set: the closed handler connected above clears open
    // whenever the dialog emits closed, load() included.
    if (open)
        showOrRaise(open, true);
}

void QtDialogHost::showBlockSizeDialog() { showSettingsDialog(m_blockSizeDialog); }

void QtDialogHost::showChecksumDialog() { showSettingsDialog(m_checksumDialog); }

void QtDialogHost::showRescueDialog()
{
    if (!m_rescueDialog)
        createRescueDialog();
    if (m_rescueDialog)
        showOrRaise(m_rescueDialog, true);
}

void QtDialogHost::showAbout()
{
    if (!m_about) {
        auto* dialog = new AboutDialog();
        track(dialog);
        m_about = dialog;
        QObject::connect(dialog, &AboutDialog::closed, dialog, [this] { m_about = nullptr; });
    }
    // The About dialog opens where Qt places it, not centred.
    showOrRaise(m_about, false);
}

CheckBox& QtDialogHost::loadRescueDialog()
{
    // When no rescue dialog exists, one is built and loaded but not shown, so its check box can be
    // read or set while it stays hidden.
    return (m_rescueDialog ? m_rescueDialog.data() : createRescueDialog())->rescueModeBox();
}

void QtDialogHost::closeBlockSizeDialog()
{
    if (m_blockSizeDialog)
        m_blockSizeDialog->windowAdapter().close();
}

void QtDialogHost::closeChecksumDialog()
{
    if (m_checksumDialog)
        m_checksumDialog->windowAdapter().close();
}

void QtDialogHost::closeRescueDialog()
{
    if (m_rescueDialog)
        m_rescueDialog->windowAdapter().close();
}

void QtDialogHost::closeAbout()
{
    if (m_about)
        m_about->close();
}

RescueDialog* QtDialogHost::createRescueDialog()
{
    auto* dialog = new RescueDialog(m_settings, m_files, m_messages, m_mainWindow);
    track(dialog);
    m_rescueDialog = dialog;
    QObject::connect(dialog, &RescueDialog::closed, dialog, [this] { m_rescueDialog = nullptr; });
    dialog->form().load();
    return dialog;
}

void QtDialogHost::track(QWidget* dialog)
{
    // Destroyed dialogs are dropped before adding, so the list does not grow with every reopening.
    std::erase_if(m_created, [](const QPointer<QWidget>& alive) { return alive.isNull(); });
    m_created.emplace_back(dialog);
}

}  // namespace velloran

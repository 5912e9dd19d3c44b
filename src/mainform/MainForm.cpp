#include "mainform/MainForm.h"

#include <chrono>

#include "mainform/RunCancelled.h"
#include "platform/PlatformError.h"

namespace velloran {

void MainForm::RunYield::yield()
{
    m_inner.yield();
    if (m_closing)
        throw RunCancelled{};
}

MainForm::MainForm(Settings& settings, const MainViews& views, FileServices& files,
                   MessageBox& messages, EventYield& yield, DialogHost& dialogs,
                   DriveCatalogue& catalogue, TaskRunner& tasks)
    : m_settings(settings), m_views(views), m_files(files), m_messages(messages),
      m_dialogs(dialogs), m_tasks(tasks), m_yield(yield, m_closing),
      m_drives(m_state, m_views.driveList, catalogue),
      m_rescue(settings, files),
      m_builder(m_state, m_views.run.fileList, m_views.run.otherErrorsBox, files, messages, m_yield,
                settings, [this](const std::string& folder) { m_rescue.mirrorFolder(folder); }),
      m_run(
          settings, m_state, m_views.run, files, messages, m_yield,
          [this] { m_builder.listDisc(); }, m_rescue)
{
    m_views.driveList.setClickHandler([this] { driveSelected(); });
}

void MainForm::start()
{
    m_views.run.fileList.addColumn("No", 500, Align::Left);
    m_views.run.fileList.addColumn("File", 2600, Align::Left);
    m_views.run.fileList.addColumn("Size", 1000, Align::Right);
    m_drives.fillDriveList();
    m_views.run.errorList.addColumn("No", 500, Align::Left);
    m_views.run.errorList.addColumn("File", 2000, Align::Left);
    m_views.run.errorList.addColumn("Error", 4700, Align::Left);
    m_settings.blockSize = DefaultBlockSize;
    m_settings.rescueMode = false;
    m_dialogs.loadRescueDialog().setState(0);
    m_views.run.checkedList.addColumn("No", 500, Align::Left);
    m_views.run.checkedList.addColumn("File", 4000, Align::Left);
    m_views.run.otherErrorsBox.setText("");
    m_settings.appTitle = "Velloran";
}

void MainForm::quit()
{
    if (m_closing)
        return;
    m_closing = true;
    m_dialogs.closeAbout();
    m_views.window.close();
    m_dialogs.closeBlockSizeDialog();
    m_dialogs.closeRescueDialog();
}

void MainForm::openBlockSizeDialog() { m_dialogs.showBlockSizeDialog(); }

void MainForm::openRescueDialog() { m_dialogs.showRescueDialog(); }

void MainForm::openAbout() { m_dialogs.showAbout(); }

void MainForm::startCheck()
{
    // One run at a time: the button is still shown while a run lists the disc.
    if (m_running || m_closing)
        return;
    if (m_state.discRoot.empty()) {
        // Never list anything but a chosen disc.
        m_messages.show("CD/DVDドライブが選択されていません", m_settings.appTitle);
        return;
    }
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_running);
    try {
        m_run.run();
    } catch (const RunCancelled&) {
        // The window has gone: leave no file open and show nothing more.
        m_state.lastRun.end = RunEnd::Cancelled;
        m_state.lastRun.ended = std::chrono::system_clock::now();
        try {
            m_files.close();
        } catch (const PlatformError&) {
        }
    }
}

void MainForm::refreshDrives() { m_drives.refresh(m_tasks); }

void MainForm::requestAbort() { m_state.abortRequested = true; }

void MainForm::driveSelected() { m_drives.driveSelected(); }

}  // namespace velloran

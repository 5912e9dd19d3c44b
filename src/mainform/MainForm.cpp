/*
 * Drives the main window. At start it sets up the list columns and the session defaults, and it
 * forwards menu items to DialogHost. It keeps an OpticalDriveList over its own RunState and starts
 * each check as a new RunJob through the launcher. m_running is set at launch and cleared by
 * runEnded, either from the launcher's completion for the current job that was not given up, or
 * from watchRun once the job gives up. m_job stays after a run, so that run's context, trace and
 * abort state stay readable. m_closing keeps new runs and messages out once quit has begun.
 */
#include "mainform/MainForm.h"

namespace velloran {

MainForm::MainForm(Settings& settings, const MainViews& views, const Services& services,
                   MessageBox& messages, DialogHost& dialogs)
    : m_settings(settings), m_views(views), m_services(services), m_messages(messages),
      m_dialogs(dialogs), m_drives(m_state, m_views.driveList, services.catalogue)
{
    m_views.driveList.setClickHandler([this] { driveSelected(); });
}

void MainForm::start()
{
    m_views.run.fileList.addColumn("No", 500, Align::Left);
    m_views.run.fileList.addColumn("File", 2600, Align::Left);
    m_views.run.fileList.addColumn("Size", 1000, Align::Right);
    m_drives.fillDriveList(m_services.tasks);
    m_views.run.errorList.addColumn("No", 500, Align::Left);
    m_views.run.errorList.addColumn("File", 2000, Align::Left);
    m_views.run.errorList.addColumn("Error", 4700, Align::Left);
    // Each session starts with rescue mode off and the default block size, and the rescue dialog's
    // box is set to match.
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
    // Set before anything else, so a second quit during shutdown returns at once.
    m_closing = true;
    if (m_running) {
        m_job->requestStop(StopReason::WindowClosing);
        // Checks at once whether the run is held and can be given up; if it is not held, the run
        // ends later through the launcher's completion.
        watchRun(std::chrono::steady_clock::now());
    }
    m_dialogs.closeAbout();
    m_views.window.close();
    m_dialogs.closeBlockSizeDialog();
    m_dialogs.closeChecksumDialog();
    m_dialogs.closeRescueDialog();
}

void MainForm::openBlockSizeDialog() { m_dialogs.showBlockSizeDialog(); }

void MainForm::openChecksumDialog() { m_dialogs.showChecksumDialog(); }

void MainForm::openRescueDialog() { m_dialogs.showRescueDialog(); }

void MainForm::openAbout() { m_dialogs.showAbout(); }

void MainForm::startCheck()
{
    // One run at a time: the button is still shown while a run lists the disc.
    if (m_running || m_closing)
        return;
    // An empty root means no drive is selected: no drive was listed, or the last list was empty.
    if (m_state.discRoot.empty()) {
        // Never list anything but a chosen disc.
        m_messages.show("CD/DVDドライブが選択されていません", m_settings.appTitle);
        return;
    }
    // A run of its own: its stop, reader and target are new, so nothing of an earlier run given
    // up on (its abort, its stuck read) reaches it.
    auto job = std::make_shared<RunJob>(
        m_settings, m_state, m_views.run, m_messages, m_services.files.newDiscReader(),
        m_services.files.newRescueTarget(), m_state.discRoot, m_state.discLabel,
        m_services.observer, m_services.files.digests(),
        m_services.clock ? *m_services.clock : RunClock::steady());
    m_job = job;
    // Set before launch, so a second click finds a run in progress even before the thread starts.
    m_running = true;
    m_services.launcher.launch([job] { job->run(); },
                               [this, job] {
                                   // A run given up on was ended when it was given up.
                                   if (job == m_job && !job->givenUp())
                                       runEnded();
                               });
}

void MainForm::runEnded() { m_running = false; }

void MainForm::watchRun(std::chrono::steady_clock::time_point now)
{
    // Without a running job nothing happens; the job alone decides whether it is held long enough
    // to give up.
    if (!m_running || !m_job->giveUpIfHeld(now))
        return;
    // The job is ended here rather than on its thread, and m_job is kept so its state can still be
    // read.
    m_job->endInPlace();
    runEnded();
}

std::optional<ReadWait> MainForm::readWait() const
{
    if (!m_running)
        return std::nullopt;
    return ReadWait::of(m_job->reads(), m_job->stop().requested());
}

void MainForm::refreshDrives() { m_drives.refresh(m_services.tasks); }

void MainForm::openImage(const std::string& file)
{
    m_drives.openImage(m_services.tasks, file, [this](const std::string& refusal) {
        // Once quit has begun, a late refusal is dropped and no message box opens.
        if (!m_closing)
            m_messages.show(refusal, m_settings.appTitle);
    });
}

void MainForm::requestAbort()
{
    if (m_running)
        m_job->requestStop(StopReason::UserAbort);
}

void MainForm::driveSelected() { m_drives.driveSelected(); }

const RunContext& MainForm::runContext() const
{
    // An empty context, returned before the first run.
    static const RunContext none;
    return m_job ? m_job->context() : none;
}

}  // namespace velloran

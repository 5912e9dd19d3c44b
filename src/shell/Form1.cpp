/*
 * Connects the main window's controls and menu to the drive list, file list builder, rescue copy
 * and check run, which all share one RunState and the same settings. Command1_Click starts a run,
 * guarded by m_running. The run's yields pass through RunYield, which throws RunCancelled once
 * shutdown has set m_closing. A run cut short that way unwinds back to Command1_Click, which
 * closes any open file. Shutdown does its work only once, whichever handler reaches it.
 */
#include "shell/Form1.h"

#include "check/RunCancelled.h"
#include "dialogs/Form3.h"
#include "platform/PlatformError.h"

namespace velloran {

void Form1::RunYield::yield()
{
    // The inner yield runs first, so window events, including a close that runs shutdown, happen
    // inside it; checking m_closing afterwards catches a close made during this very yield.
    m_inner.yield();
    if (m_closing)
        throw RunCancelled{};
}

// Members are built in declaration order: m_closing exists before m_yield binds to it, and
// m_rescue and m_builder exist before the members that take them.
Form1::Form1(Module1& settings, const MainViews& views, FileServices& files,
             MessageBox& messages, EventYield& yield, DialogHost& dialogs)
    : m_settings(settings), m_views(views), m_files(files), m_messages(messages),
      m_dialogs(dialogs), m_yield(yield, m_closing),
      m_drives(m_state, m_views.List1, files), m_rescue(settings, files),
      m_builder(m_state, m_views.ListView1, m_views.Text1, files, messages, m_yield, m_rescue,
                settings),
      m_run(settings, m_state, m_views, files, messages, m_yield, m_builder, m_rescue)
{
    m_views.List1.setClickHandler([this] { List1_Click(); });
}

void Form1::Form_Load()
{
    m_views.ListView1.addColumn("No", 500, Align::Left);
    m_views.ListView1.addColumn("File", 2600, Align::Left);
    m_views.ListView1.addColumn("Size", 1000, Align::Right);
    m_drives.drive_set();
    m_views.ListView2.addColumn("No", 500, Align::Left);
    m_views.ListView2.addColumn("File", 2000, Align::Left);
    m_views.ListView2.addColumn("Error", 4700, Align::Left);
    m_settings.ReadByteSize = DefaultReadByteSize;
    m_settings.RescueMode = false;
    // Loads the rescue dialog and clears its check box, to agree with RescueMode being false.
    m_dialogs.loadForm3().Check1().setState(0);
    m_views.ListView3.addColumn("No", 500, Align::Left);
    m_views.ListView3.addColumn("File", 4000, Align::Left);
    m_views.Text1.setText("");
    m_settings.AppTitle = "Velloran";
}

void Form1::shutdown()
{
    // The close box and END both come here; any later call returns at once.
    if (m_closing)
        return;
    // Set before anything is closed, so a run yielding during these closes is cancelled at that
    // yield.
    m_closing = true;
    m_dialogs.closeAbout();
    m_views.window.close();
    m_dialogs.closeForm2();
    m_dialogs.closeForm3();
}

void Form1::Form_Unload() { shutdown(); }

void Form1::END_Click() { shutdown(); }

void Form1::READBYTEF_Click() { m_dialogs.showForm2(); }

void Form1::RESCUEM_Click() { m_dialogs.showForm3(); }

void Form1::VER_Click() { m_dialogs.showAbout(); }

void Form1::Command1_Click()
{
    // One run at a time: the button is still shown while a run lists the disc.
    if (m_running || m_closing)
        return;
    if (m_state.FolderList[1].empty()) {
        // Never list anything but a chosen disc.
        m_messages.show("CD/DVDドライブが選択されていません", m_settings.AppTitle);
        return;
    }
    // The guard clears m_running on every exit, even when an exception other than RunCancelled
    // leaves run().
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_running);
    try {
        m_run.run();
    } catch (const RunCancelled&) {
        // The window has gone: leave no file open and show nothing more.
        try {
            // A PlatformError from close is ignored, since the window is already going.
            m_files.close();
        } catch (const PlatformError&) {
        }
    }
}

void Form1::Command3_Click() { m_drives.refresh(); }

// Only sets the flag; nothing here stops a run directly.
void Form1::Command4_Click() { m_state.AbortFlag = true; }

void Form1::List1_Click() { m_drives.List1_Click(); }

void Form1::ListView1_Click() {}

}  // namespace velloran

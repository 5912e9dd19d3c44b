#pragma once

#include "check/CheckRun.h"
#include "check/RescueCopy.h"
#include "listing/FileListBuilder.h"
#include "listing/OpticalDriveList.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "shell/MainViews.h"
#include "shell/Module1.h"
#include "shell/RunState.h"

namespace velloran {

// The main window's logic: start-up, shutdown and the handlers of its controls and menu.
class Form1 {
public:
    // Installs the click handler of List1 itself.
    Form1(Module1& settings, const MainViews& views, FileServices& files, MessageBox& messages,
          EventYield& yield, DialogHost& dialogs);

    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    void Form_Load();
    // The window is closing (close box or shutdown); closing is never refused.
    void Form_Unload();

    void END_Click();
    void READBYTEF_Click();
    void RESCUEM_Click();
    void VER_Click();
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void List1_Click();
    void ListView1_Click();

    RunState& state() { return m_state; }
    const RunContext& runContext() const { return m_run.context(); }
    bool isRunning() const { return m_running; }

private:
    // Passes yields through and stops a run once the window has gone.
    class RunYield : public EventYield {
    public:
        RunYield(EventYield& inner, const bool& closing) : m_inner(inner), m_closing(closing) {}
        void yield() override;

    private:
        EventYield& m_inner;
        const bool& m_closing;
    };

    void shutdown();

    Module1& m_settings;
    MainViews m_views;
    FileServices& m_files;
    MessageBox& m_messages;
    DialogHost& m_dialogs;

    RunState m_state;
    bool m_closing = false;
    bool m_running = false;
    RunYield m_yield;
    OpticalDriveList m_drives;
    RescueCopy m_rescue;
    FileListBuilder m_builder;
    CheckRun m_run;
};

}  // namespace velloran

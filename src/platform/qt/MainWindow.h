#pragma once

#include <memory>

#include <QMainWindow>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtYield.h"
#include "shell/Form1.h"
#include "shell/Module1.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace velloran {

class QtButton;
class QtDialogHost;
class QtLabel;
class QtListBox;
class QtListView;
class QtMessageBox;
class QtPlainTextBox;
class QtProgressBar;

// The main window Form1: its controls at their places, its menu, and the wiring of every
// control to the Form1 logic. Each control and menu action carries its name as objectName
// ("ListView1", "Command4", "RESCUEM", ...).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // messages: where message boxes go; null gives a QtMessageBox.
    MainWindow(Module1& settings, FileServices& files, MessageBox* messages = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: Form_Load, then the window is shown centred with the focus on Command1.
    void start();

    Form1& form() { return *m_form; }
    QtDialogHost& dialogs() { return *m_dialogs; }
    // Applies the view work still waiting for the next frame (rows, captions, bar values).
    void flushViews() { m_scheduler.flush(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void wire();

    Module1& m_settings;
    FileServices& m_files;
    FrameScheduler m_scheduler;
    QtYield m_yield;
    std::unique_ptr<QtMessageBox> m_ownMessages;
    MessageBox& m_messages;
    QtWindow m_window;

    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label4 = nullptr;
    QListWidget* m_list1Widget = nullptr;
    QTreeView* m_listView1Widget = nullptr;
    QTreeView* m_listView2Widget = nullptr;
    QTreeView* m_listView3Widget = nullptr;
    QPushButton* m_command1Widget = nullptr;
    QPushButton* m_command3Widget = nullptr;
    QPushButton* m_command4Widget = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QProgressBar* m_progressBar2 = nullptr;
    QProgressBar* m_progressBar3 = nullptr;
    QPlainTextEdit* m_text1Widget = nullptr;

    std::unique_ptr<QtListBox> m_list1;
    std::unique_ptr<QtListView> m_listView1;
    std::unique_ptr<QtListView> m_listView2;
    std::unique_ptr<QtListView> m_listView3;
    std::unique_ptr<QtLabel> m_label1Caption;
    std::unique_ptr<QtLabel> m_label2Caption;
    std::unique_ptr<QtLabel> m_label4Caption;
    std::unique_ptr<QtProgressBar> m_bar1;
    std::unique_ptr<QtProgressBar> m_bar2;
    std::unique_ptr<QtProgressBar> m_bar3;
    std::unique_ptr<QtPlainTextBox> m_text1;
    std::unique_ptr<QtButton> m_command1;
    std::unique_ptr<QtButton> m_command4;
    std::unique_ptr<QtDialogHost> m_dialogs;
    std::unique_ptr<Form1> m_form;
    bool m_unloaded = false;
};

}  // namespace velloran

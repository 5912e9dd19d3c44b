#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Settings.h"
#include "platform/WindowServices.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/MainWindow.h"

namespace velloran::test {

// Every message box the program shows, closed at once as a user's OK would.
class RecordingMessages : public MessageBox {
public:
    void show(const std::string& text, const std::string& title) override
    {
        shown.emplace_back(text, title);
    }

    std::vector<std::pair<std::string, std::string>> shown;
};

using Row = std::array<std::string, 3>;

// The real main window over the real Linux file services, as the program builds it, with one
// mounted disc as drive D:, or the drives of any source.
class CheckWindow {
public:
    // `mountPoint` is what the program reads; `device` is what its label is probed from.
    CheckWindow(const std::filesystem::path& mountPoint, const std::filesystem::path& device,
                const std::string& fsType);
    explicit CheckWindow(std::unique_ptr<DriveSource> drives);
    // The services outlive the window's questions still on their threads.
    ~CheckWindow();
    CheckWindow(const CheckWindow&) = delete;
    CheckWindow& operator=(const CheckWindow&) = delete;

    MainWindow& window() { return m_window; }
    MainForm& form() { return m_window.form(); }
    Settings& settings() { return m_settings; }
    LinuxFileServices& files() { return m_files; }
    std::vector<std::pair<std::string, std::string>>& messages() { return m_messages.shown; }

    // A click on the check button; runs the event loop until the run has ended and its views
    // are shown.
    void check();

    // What the widgets show, read from their models (only rows already shown count).
    std::vector<Row> rows(const char* listView);
    std::string otherErrorsBox();
    std::vector<std::string> driveList();
    // Selects the drive list's entry at `row`, as a user's click does.
    void selectDrive(int row);
    bool visible(const char* button);
    // A user's click on the real button; a refresh returns once its answer is shown.
    void click(const char* button);
    // ファイル → イメージファイルを開く... with `file` chosen in the dialog; returns once the
    // drive list shows the answer.
    void openImage(const std::filesystem::path& file);

private:
    template <class Widget> Widget& named(const char* name);

    std::unique_ptr<DriveSource> m_drives;
    LinuxFileServices m_files;
    Settings m_settings;
    RecordingMessages m_messages;
    MainWindow m_window;
};

// Thousands commas, as the size column writes them; written here so the tests do not trust
// the program's own helper.
std::string withCommas(std::uint64_t value);

}  // namespace velloran::test

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "model/Settings.h"
#include "model/Version.h"
#ifdef _WIN32
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsDriveSpeed.h"
#include "platform/windows/WindowsFileServices.h"
#else
#include "app/CommandLineDrives.h"
#include "app/ConsoleCheck.h"
#include "app/ReportSink.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxDriveSpeed.h"
#include "platform/linux/LinuxFileServices.h"
#endif
#include "platform/qt/MainWindow.h"
#include "platform/qt/MainWindowProgram.h"
#include "platform/qt/RunPicture.h"
#include "platform/qt/RunPictureWindow.h"

namespace {

// No window and no display: the same logic over console views.
int runConsole(const velloran::CommandLine& line)
{
    using Mode = velloran::CommandLine::Mode;
    if (!line.error.empty()) {
        std::fprintf(stderr, "velloran: %s\n\n%s", line.error.c_str(),
                     velloran::usageText().c_str());
        return 2;
    }
    if (line.mode == Mode::Help) {
        std::fputs(velloran::usageText().c_str(), stdout);
        return 0;
    }
    if (line.mode == Mode::Version) {
        std::printf("Velloran %s\n", std::string(velloran::ProgramVersion).c_str());
        return 0;
    }
#ifdef _WIN32
    // Drives named by mount point and the console views are Linux's so far.
    std::fputs("velloran: the command-line check is not available on Windows yet\n", stderr);
    return 2;
#else
    // Before anything is opened: a file opened now would take a closed standard output's place.
    if ((line.mode == Mode::ListDrives || line.reportFile.empty()) &&
        !velloran::ReportSink::streamIsOpen(stdout)) {
        std::fputs("velloran: standard output: closed, so the report cannot be written\n", stderr);
        return 2;
    }
    velloran::SystemDriveSource machine;
    velloran::CommandLineDrives drives(machine);
    // The one place where the file services of the command line are chosen.
    velloran::LinuxFileServices files(drives);
    drives.setFileServices(files);
    velloran::ConsoleCheck console(files, drives, stderr, stdout);
    velloran::LinuxDriveSpeed speed([&files](char letter) { return files.opticalDrive(letter); });
    console.setDriveSpeed(&speed);
    // The picture is drawn as the window draws it, without a display.
    std::unique_ptr<QGuiApplication> painting;
    console.setPictureSaver(
        [&painting](const velloran::RunTrace::Snapshot& trace, const std::string& file) {
            if (!painting) {
                // The toolkit's own notes (its runtime folder, fonts) are not the check's.
                qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
                static int argc = 3;
                static char name[] = "velloran", option[] = "-platform", offscreen[] = "offscreen";
                static char* argv[] = {name, option, offscreen, nullptr};
                painting = std::make_unique<QGuiApplication>(argc, argv);
            }
            return velloran::runPicture::image(trace, velloran::RunPictureWindow::SavedSize,
                                               QGuiApplication::palette())
                .save(QString::fromStdString(file), "PNG");
        });
    return line.mode == Mode::ListDrives ? console.listDrives() : console.check(line);
#endif
}

#ifndef _WIN32
// Without one the toolkit aborts; a plain reason is kinder, and a script gets bad usage.
bool haveDisplay(const std::vector<std::string>& arguments)
{
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return true;
    for (const std::string& argument : arguments)
        if (argument == "-platform" || argument.rfind("-platform=", 0) == 0)
            return true;
    return false;
}
#endif

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const velloran::CommandLine line = velloran::parseCommandLine(arguments);
    if (line.mode != velloran::CommandLine::Mode::Window || !line.error.empty())
        return runConsole(line);
#ifndef _WIN32
    if (!haveDisplay(arguments)) {
        std::fputs("velloran: the window needs a display (DISPLAY or WAYLAND_DISPLAY); to check "
                   "without one, use --check (see --help)\n",
                   stderr);
        return 2;
    }
#endif

    QApplication app(argc, argv);
    velloran::Settings settings;
    velloran::SystemDriveSource drives;
    // Each run reads through a reader of its own made from these, on its own thread; the window's
    // questions about drives go to them directly, never queued behind a read.
#ifdef _WIN32
    velloran::WindowsFileServices systemFiles(drives);
#else
    velloran::LinuxFileServices systemFiles(drives);
#endif
    velloran::MainWindow window(settings, systemFiles);
#ifdef _WIN32
    velloran::WindowsDriveSpeed speed;
    window.setDriveSpeed(&speed);
#else
    velloran::LinuxDriveSpeed speed(
        [&systemFiles](char letter) { return systemFiles.opticalDrive(letter); });
    window.setDriveSpeed(&speed);
    window.setReportHeaderSource([&systemFiles](const std::string& root) {
        return velloran::reportHeaderFor(systemFiles, root);
    });
#endif
    window.start();
    return velloran::MainWindowProgram::run(window);
}

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleCheck.h"
#include "model/Settings.h"
#ifdef _WIN32
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsDriveSpeed.h"
#include "platform/windows/WindowsFileServices.h"
#else
#include "app/CommandLineDrives.h"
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
    if (const std::optional<int> status = velloran::ConsoleCheck::answerWithoutDrives(line))
        return *status;
#ifdef _WIN32
    // A program of the window has no console to report to.
    std::fputs("velloran: the command-line check is velloran-cli.exe\n", stderr);
    return 2;
#else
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
    console.setPicturePainter(
        [&painting](const velloran::RunTrace::Snapshot& trace, velloran::DiscKind kind) {
            if (!painting) {
                // The toolkit's own notes (its runtime folder, fonts) are not the check's.
                qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
                static int argc = 3;
                static char name[] = "velloran", option[] = "-platform", offscreen[] = "offscreen";
                static char* argv[] = {name, option, offscreen, nullptr};
                painting = std::make_unique<QGuiApplication>(argc, argv);
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!velloran::runPicture::image(trace, kind, velloran::RunPictureWindow::SavedSize,
                                             QGuiApplication::palette())
                     .save(&buffer, "PNG"))
                return std::string();
            return png.toStdString();
        });
    return line.mode == velloran::CommandLine::Mode::ListDrives ? console.listDrives()
                                                                : console.check(line);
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

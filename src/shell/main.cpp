/*
 * Builds the Qt application, the settings and the Linux file services wrapped in
 * ResponsiveFileServices, hands them to the main window, and runs the event loop until exit.
 */
#include <QApplication>

#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/ResponsiveFileServices.h"
#include "shell/Module1.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velloran::Module1 settings;
    velloran::SystemDriveSource drives;
    velloran::LinuxFileServices linuxFiles(drives);
    velloran::ResponsiveFileServices files(linuxFiles);
    velloran::MainWindow window(settings, files);
    window.start();
    return app.exec();
}

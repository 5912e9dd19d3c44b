#include <QApplication>

#include "model/Settings.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/ResponsiveFileServices.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velloran::Settings settings;
    velloran::SystemDriveSource drives;
    velloran::LinuxFileServices linuxFiles(drives);
    velloran::ResponsiveFileServices files(linuxFiles);
    velloran::MainWindow window(settings, files);
    window.start();
    return QApplication::exec();
}

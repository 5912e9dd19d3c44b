#include "platform/qt/MainWindowProgram.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/QuitOnSignals.h"

namespace velloran {

int MainWindowProgram::run(MainWindow& window, BackgroundFileServices& files)
{
    const QuitOnSignals quitOnSignals([&window] { window.form().quit(); });
    const int status = QApplication::exec();

    files.shutDown();
    // With the windows gone, do not wait for a stuck operation. Nothing is lost: nothing is kept
    // between runs, and a copy in progress was cancelled, so it is complete or absent.
    if (!files.idleWithin(std::chrono::milliseconds(200))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace velloran

#include "platform/qt/MainWindowProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/qt/QuitOnSignals.h"

namespace velloran {

int MainWindowProgram::run(MainWindow& window, BackgroundFileServices& files)
{
    const QuitOnSignals quitOnSignals([&window] { window.form().quit(); });
    // With the windows gone, a stuck operation is not waited for, nor a question a drive holds.
    const int status = files.leaveProgram(QApplication::exec());
    if (window.questionsInFlight() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace velloran

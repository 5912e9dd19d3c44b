#include "platform/qt/MainWindowProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "mainform/RunJob.h"
#include "platform/qt/QuitOnSignals.h"

namespace velloran {

int MainWindowProgram::run(MainWindow& window)
{
    const QuitOnSignals quitOnSignals([&window] { window.form().quit(); });
    const int status = QApplication::exec();
    // With the windows gone, a stuck operation is not waited for, nor a question a drive holds:
    // nothing is lost by not waiting, as a copy in progress was cancelled (complete or absent).
    if (!RunJob::threadsReturnWithin(RunJob::ExitWait) || MainWindow::questionsInFlight() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace velloran

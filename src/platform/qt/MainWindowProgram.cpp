#include "platform/qt/MainWindowProgram.h"

#include <QApplication>

#include "platform/qt/QuitOnSignals.h"

namespace velloran {

int MainWindowProgram::run(MainWindow& window, BackgroundFileServices& files)
{
    const QuitOnSignals quitOnSignals([&window] { window.form().quit(); });
    // With the windows gone, a stuck operation is not waited for.
    return files.leaveProgram(QApplication::exec());
}

}  // namespace velloran

#include "platform/qt/QtDialogHost.h"

#include <algorithm>

#include "platform/qt/AboutDialog.h"
#include "platform/qt/Form2Dialog.h"
#include "platform/qt/Form3Dialog.h"
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

void showOrRaise(QWidget* window, bool centred)
{
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (centred)
        centreOnScreen(window);
    window->show();
}

}  // namespace

QtDialogHost::QtDialogHost(Module1& settings, FileServices& files, MessageBox& messages,
                           Window& mainWindow)
    : m_settings(settings), m_files(files), m_messages(messages), m_mainWindow(mainWindow)
{
}

QtDialogHost::~QtDialogHost()
{
    for (const auto& dialog : m_created)
        delete dialog.data();
}

void QtDialogHost::showForm2()
{
    if (!m_form2) {
        auto* dialog = new Form2Dialog(m_settings);
        track(dialog);
        m_form2 = dialog;
        QObject::connect(dialog, &Form2Dialog::closed, dialog, [this] { m_form2 = nullptr; });
        dialog->form().Form_Load();
    }
    if (m_form2)
        showOrRaise(m_form2, true);
}

void QtDialogHost::showForm3()
{
    if (!m_form3)
        createForm3();
    if (m_form3)
        showOrRaise(m_form3, true);
}

void QtDialogHost::showAbout()
{
    if (!m_about) {
        auto* dialog = new AboutDialog();
        track(dialog);
        m_about = dialog;
        QObject::connect(dialog, &AboutDialog::closed, dialog, [this] { m_about = nullptr; });
    }
    showOrRaise(m_about, false);
}

Form3& QtDialogHost::loadForm3()
{
    return (m_form3 ? m_form3.data() : createForm3())->form();
}

void QtDialogHost::closeForm2()
{
    if (m_form2)
        m_form2->windowAdapter().close();
}

void QtDialogHost::closeForm3()
{
    if (m_form3)
        m_form3->windowAdapter().close();
}

void QtDialogHost::closeAbout()
{
    if (m_about)
        m_about->close();
}

Form3Dialog* QtDialogHost::createForm3()
{
    auto* dialog = new Form3Dialog(m_settings, m_files, m_messages, m_mainWindow);
    track(dialog);
    m_form3 = dialog;
    QObject::connect(dialog, &Form3Dialog::closed, dialog, [this] { m_form3 = nullptr; });
    dialog->form().Form_Load();
    return dialog;
}

void QtDialogHost::track(QWidget* dialog)
{
    std::erase_if(m_created, [](const QPointer<QWidget>& alive) { return alive.isNull(); });
    m_created.emplace_back(dialog);
}

}  // namespace velloran

#pragma once

#include <functional>
#include <vector>

#include <QPointer>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/AboutDialog.h"
#include "platform/qt/Form2Dialog.h"
#include "platform/qt/Form3Dialog.h"
#include "shell/Module1.h"

namespace velloran {

// Creates the dialogs on demand, without owner and without blocking. A dialog that closes is
// forgotten at once (its window is destroyed a moment later), so the next opening creates it
// anew and runs its Form_Load.
class QtDialogHost : public DialogHost {
public:
    // mainWindow and messages are handed to Form3.
    QtDialogHost(Module1& settings, FileServices& files, MessageBox& messages, Window& mainWindow);
    // Destroys the dialogs still alive, hidden Form3 included.
    ~QtDialogHost() override;

    void showForm2() override;
    void showForm3() override;
    void showAbout() override;
    Form3& loadForm3() override;
    void closeForm2() override;
    void closeForm3() override;
    void closeAbout() override;

    // The open dialogs, or null.
    Form2Dialog* form2() const { return m_form2; }
    Form3Dialog* form3() const { return m_form3; }
    AboutDialog* about() const { return m_about; }

private:
    Form3Dialog* createForm3();
    void track(QWidget* dialog);

    Module1& m_settings;
    FileServices& m_files;
    MessageBox& m_messages;
    Window& m_mainWindow;
    QPointer<Form2Dialog> m_form2;
    QPointer<Form3Dialog> m_form3;
    QPointer<AboutDialog> m_about;
    std::vector<QPointer<QWidget>> m_created;
};

}  // namespace velloran

#pragma once

#include <string>

#include "model/Settings.h"
#include "platform/WindowServices.h"

namespace velloran {

// The checksum dialog: whether files are verified against the checksum lists the disc carries,
// and a list of the user's, named by its full path ("C:\home\me\photos.sha256", its names counted
// from the disc's root). Shows the settings when created and writes them whenever it closes.
class ChecksumForm {
public:
    ChecksumForm(Settings& settings, CheckBox& discListsBox, TextBox& listEdit, Window& window);

    void load();
    // OK asks the window to close, which runs closing.
    void ok();
    // The window is closing, by OK or by the close button.
    void closing();

private:
    Settings& m_settings;
    CheckBox& m_discListsBox;
    TextBox& m_listEdit;
    Window& m_window;
};

}  // namespace velloran

/*
 * Binds the checksum dialog's check box and text box to the settings: load copies
 * discChecksumLists and checksumList into them, and closing writes both back, whichever way the
 * window closes.
 */
#include "dialogs/ChecksumForm.h"

#include "model/TextHelpers.h"

namespace velloran {
ChecksumForm::ChecksumForm(Settings& settings, CheckBox& discListsBox, TextBox& listEdit,
                           Window& window)
    : m_settings(settings), m_discListsBox(discListsBox), m_listEdit(listEdit), m_window(window)
{}

void ChecksumForm::load()
{
    m_discListsBox.setState(m_settings.discChecksumLists ? 1 : 0);
    m_listEdit.setText(m_settings.checksumList.get());
}

void ChecksumForm::ok() { m_window.close(); }

void ChecksumForm::closing()
{
    // Only state 1 counts as checked; any other state stores false.
    m_settings.discChecksumLists = m_discListsBox.state() == 1;
    m_settings.checksumList = withoutSurroundingBlanks(m_listEdit.text());
}

}  // namespace velloran

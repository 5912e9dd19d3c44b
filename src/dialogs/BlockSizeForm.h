#pragma once

#include "model/Settings.h"
#include "platform/WindowServices.h"

namespace velloran {

// The read-size dialog: shows blockSize when created and writes it whenever it closes.
class BlockSizeForm {
public:
    BlockSizeForm(Settings& settings, TextBox& blockSizeEdit, Window& window);

    void load();
    // OK asks the window to close, which runs closing.
    void ok();
    // The window is closing, by OK or by the close button.
    void closing();

    // The block size a text stands for: a whole number from 1 to MaxBlockSize, else 512.
    static std::int32_t parseBlockSize(const std::string& text);

private:
    Settings& m_settings;
    TextBox& m_blockSizeEdit;
    Window& m_window;
};

}  // namespace velloran

#pragma once

#include "platform/WindowServices.h"
#include "shell/Module1.h"

namespace velloran {

// The read-size dialog: shows ReadByteSize when created and writes it whenever it closes.
class Form2 {
public:
    Form2(Module1& settings, TextBox& text1, Window& window);

    void Form_Load();
    // OK asks the window to close, which runs Form_Unload.
    void Command1_Click();
    // The window is closing, by OK or by the close button.
    void Form_Unload();

    // The block size a text stands for: a whole number from 1 to MaxReadByteSize, else 512.
    static std::int32_t parseReadByteSize(const std::string& text);

private:
    Module1& m_settings;
    TextBox& m_text1;
    Window& m_window;
};

}  // namespace velloran

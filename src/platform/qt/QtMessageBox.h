#pragma once

#include "platform/WindowServices.h"

namespace velloran {

class FrameScheduler;

// A modal QMessageBox: the title, the text, one OK button and no icon.
class QtMessageBox : public MessageBox {
public:
    // The scheduler's pending view work is applied first, so the window behind the message
    // shows what the message is about.
    explicit QtMessageBox(FrameScheduler* scheduler = nullptr);

    void show(const std::string& text, const std::string& title) override;

private:
    FrameScheduler* m_scheduler;
};

}  // namespace velloran

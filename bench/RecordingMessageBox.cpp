/*
 * Records each shown text with its time; the title is ignored.
 */
#include "RecordingMessageBox.h"

namespace velloran::bench {

void RecordingMessageBox::show(const std::string& text, const std::string&)
{
    m_shown.push_back({text, Clock::now()});
}

}  // namespace velloran::bench

#pragma once

#include "check/RunContext.h"
#include "platform/WindowServices.h"
#include "shell/RunState.h"

namespace velloran {

// Records one failure of the run: a note in Text1 while the run prepares, else a numbered row of
// ListView2 against the current file.
class ErrorRecorder {
public:
    ErrorRecorder(const RunState& state, RunContext& context, ListView& listView2, TextBox& text1);

    void record(int code);

private:
    const RunState& m_state;
    RunContext& m_context;
    ListView& m_listView2;
    TextBox& m_text1;
};

}  // namespace velloran

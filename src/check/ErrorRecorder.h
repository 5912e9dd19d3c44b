#pragma once

#include "check/RunContext.h"
#include "model/RunState.h"
#include "platform/WindowServices.h"

namespace velloran {

// Records one failure of the run: a note in otherErrorsBox while the run prepares, else a numbered
// row of errorList against the current file.
class ErrorRecorder {
public:
    ErrorRecorder(RunState& state, RunContext& context, ListView& errorList,
                  TextBox& otherErrorsBox);

    void record(int code);

private:
    RunState& m_state;
    RunContext& m_context;
    ListView& m_errorList;
    TextBox& m_otherErrorsBox;
};

}  // namespace velloran

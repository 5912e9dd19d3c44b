#pragma once

#include <string>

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
    // A range of the current file that could not be read (both bytes included), as a failed
    // block's row says it.
    void recordRange(int code, std::int64_t firstByte, std::int64_t lastByte);
    // The current file read without error, but its bytes differ from what a checksum list
    // gives: an error of the file like a failed read.
    void recordMismatch(const std::string& algorithm);
    // The current file's size is no longer the listed one: it changed while it was read.
    void recordSizeChange(std::int64_t listed, std::int64_t now);
    // A line of otherErrorsBox that is no failure of a file (a checksum list that cannot be used).
    void note(const std::string& line);

private:
    // The error list's row for the current file, and its record.
    void add(RecordedFailure failure);
    const ListedFile* currentFile() const;

    RunState& m_state;
    RunContext& m_context;
    ListView& m_errorList;
    TextBox& m_otherErrorsBox;
};

}  // namespace velloran

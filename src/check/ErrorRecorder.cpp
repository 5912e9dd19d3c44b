/*
 * Turns each failure of a run into a numbered row of the error list and an entry of the run
 * record. record() takes a bare code and picks the kind of failure from the context's phase;
 * recordRange(), recordMismatch() and recordSizeChange() name their own kind. All of them meet in
 * add(), which counts errors and failed files and links the file's record to its first failure.
 * note() only writes a line to the other-errors box and the record's other errors.
 */
#include "check/ErrorRecorder.h"

#include <utility>

#include "model/TextHelpers.h"

namespace velloran {

ErrorRecorder::ErrorRecorder(RunState& state, RunContext& context, ListView& errorList,
                             TextBox& otherErrorsBox)
    : m_state(state), m_context(context), m_errorList(errorList), m_otherErrorsBox(otherErrorsBox)
{}

void ErrorRecorder::record(int code)
{
    const Phase phase = m_context.phase;
    if (phase == Phase::Listing || phase == Phase::Preparing) {
        // While listing or preparing, the code is not kept: a fixed note goes at the box's end and
        // into the record's other errors.
        m_otherErrorsBox.setCaret(static_cast<int>(m_otherErrorsBox.text().size()));
        const std::string note = "ファイルリスト作成中にエラーが発生しました";
        m_otherErrorsBox.insertAtCaret(note);
        m_state.lastRun.otherErrors.push_back({note, {}});
        return;
    }

    if (phase == Phase::ReadingBlock) {
        // The range is the whole current block: block 3 of 65,536 bytes gives 196,608 to 262,143.
        const std::int64_t blockSize = m_context.blockSize;
        recordRange(code, m_context.currentBlock * blockSize,
                    (m_context.currentBlock + 1) * blockSize - 1);
        return;
    }
    RecordedFailure failure;
    failure.code = code;
    std::string& message = failure.message;
    const ListedFile* file = currentFile();
    // A failure counts as an open error only in the Opening phase, for a listed file of nonzero
    // size. Any other case gives an other error with the code in its message.
    if (phase == Phase::Opening && file && file->size != 0) {
        failure.kind = FileResult::OpenError;
        message = "オープンエラー ";
    } else {
        failure.kind = FileResult::OtherError;
        message = "その他のエラー (" + std::to_string(code) + ")";
    }
    add(std::move(failure));
}

void ErrorRecorder::recordRange(int code, std::int64_t firstByte, std::int64_t lastByte)
{
    RecordedFailure failure;
    failure.code = code;
    failure.kind = FileResult::ReadError;
    failure.firstByte = firstByte;
    failure.lastByte = lastByte;
    failure.message = "リードエラー " + withThousandsSeparators(firstByte) + "～" +
                      withThousandsSeparators(lastByte) + "の間にエラーあり";
    add(std::move(failure));
}

void ErrorRecorder::recordMismatch(const std::string& algorithm)
{
    RecordedFailure failure;
    failure.kind = FileResult::ChecksumMismatch;
    failure.message = "内容が一致しません (" + algorithm + ")";
    add(std::move(failure));
}

void ErrorRecorder::recordSizeChange(std::int64_t listed, std::int64_t now)
{
    RecordedFailure failure;
    failure.kind = FileResult::SizeChanged;
    failure.message = "サイズが変わりました (" + withThousandsSeparators(listed) + "→" +
                      withThousandsSeparators(now) + ")";
    add(std::move(failure));
}

void ErrorRecorder::note(const std::string& line)
{
    // Unlike the listing note in record(), this line ends with its own line break, and no error
    // count changes.
    m_otherErrorsBox.append(line + "\r\n");
    m_state.lastRun.otherErrors.push_back({line, {}});
}

const ListedFile* ErrorRecorder::currentFile() const
{
    // Past the last file (a failure after the loop ended) the row names no file.
    const std::int32_t number = m_context.currentFile;
    // currentFile counts from 1, so 0 or a number past the list gives null.
    const bool listed =
        number >= 1 && static_cast<std::size_t>(number) <= m_state.listedFiles.size();
    return listed ? &m_state.listedFiles[static_cast<std::size_t>(number - 1)] : nullptr;
}

void ErrorRecorder::add(RecordedFailure failure)
{
    const std::int32_t number = m_context.currentFile;
    const ListedFile* file = currentFile();
    m_context.errorCount += 1;
    // currentFileFailed keeps a file with many failures counted once among failed files; a failure
    // with no file adds one every time.
    if (!file || !m_context.currentFileFailed)
        m_context.failedFiles += 1;
    m_context.currentFileFailed = true;
    // Failures are numbered from 1 in the order they are added, the same number shown in column 1.
    failure.number = m_context.errorCount;
    failure.fileNumber = file ? number : 0;

    const int row = m_errorList.addRow();
    m_errorList.setCell(row, 1, std::to_string(m_context.errorCount));
    m_errorList.setCell(row, 2, file ? file->path : SharedText());
    m_errorList.setCell(row, 3, failure.message);
    m_errorList.scrollIntoView(m_errorList.rowCount());

    RunRecord& record = m_state.lastRun;
    const auto index = static_cast<std::size_t>(number - 1);
    // The index is used only for a listed file, and firstFailure is set once, to the position this
    // failure takes in record.failures.
    if (file && index < record.files.size() && record.files[index].firstFailure < 0)
        record.files[index].firstFailure = static_cast<int>(record.failures.size());
    record.failures.push_back(std::move(failure));
}

}  // namespace velloran

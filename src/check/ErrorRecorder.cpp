#include "check/ErrorRecorder.h"

#include "model/TextHelpers.h"

namespace velloran {

ErrorRecorder::ErrorRecorder(const RunState& state, RunContext& context, ListView& errorList,
                             TextBox& otherErrorsBox)
    : m_state(state), m_context(context), m_errorList(errorList), m_otherErrorsBox(otherErrorsBox)
{
}

void ErrorRecorder::record(int code)
{
    const Phase step = m_context.phase;
    if (step == Phase::Listing || step == Phase::Preparing) {
        m_otherErrorsBox.setCaret(static_cast<int>(m_otherErrorsBox.text().size()));
        m_otherErrorsBox.insertAtCaret("ファイルリスト作成中にエラーが発生しました");
        return;
    }

    m_context.errorCount += 1;
    m_context.currentFileFailed = true;

    // Past the last file (a failure after the loop ended) the row names no file.
    const std::int32_t index = m_context.currentFile;
    const bool listed = index >= 1 && index <= m_state.fileCount;
    const std::string path = listed ? m_state.filePaths[index] : std::string();

    std::string message;
    if (step == Phase::ReadingBlock) {
        const std::int64_t blockSize = m_context.blockSize;
        message = "リードエラー " + withThousandsSeparators(m_context.currentBlock * blockSize) + "～" +
                  withThousandsSeparators((m_context.currentBlock + 1) * blockSize - 1) + "の間にエラーあり";
    } else if (step == Phase::Opening && listed && m_state.fileSizes[index] != 0) {
        message = "オープンエラー ";
    } else {
        message = "その他のエラー (" + std::to_string(code) + ")";
    }

    const int row = m_errorList.addRow();
    m_errorList.setCell(row, 1, std::to_string(m_context.errorCount));
    m_errorList.setCell(row, 2, path);
    m_errorList.setCell(row, 3, message);
    m_errorList.scrollIntoView(m_errorList.rowCount());
}

}  // namespace velloran

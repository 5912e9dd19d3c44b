#include "check/ErrorRecorder.h"

#include "shell/TextHelpers.h"

namespace velloran {

ErrorRecorder::ErrorRecorder(const RunState& state, RunContext& context, ListView& listView2,
                             TextBox& text1)
    : m_state(state), m_context(context), m_listView2(listView2), m_text1(text1)
{
}

void ErrorRecorder::record(int code)
{
    const StepMarker step = m_context.Step;
    if (step == StepMarker::Before || step == StepMarker::Before1) {
        m_text1.setCaret(static_cast<int>(m_text1.text().size()));
        m_text1.insertAtCaret("ファイルリスト作成中にエラーが発生しました");
        return;
    }

    m_context.ErrorCount += 1;
    m_context.FileError = true;

    // Past the last file (a failure after the loop ended) the row names no file.
    const std::int32_t index = m_context.FileIndex;
    const bool listed = index >= 1 && index <= m_state.FileCount;
    const std::string path = listed ? m_state.FileList[index] : std::string();

    std::string message;
    if (step == StepMarker::Read) {
        const std::int64_t blockSize = m_context.BlockSize;
        message = "リードエラー " + three(m_context.BlockIndex * blockSize) + "～" +
                  three((m_context.BlockIndex + 1) * blockSize - 1) + "の間にエラーあり";
    } else if (step == StepMarker::Open && listed && m_state.FileSizes[index] != 0) {
        message = "オープンエラー ";
    } else {
        message = "その他のエラー (" + std::to_string(code) + ")";
    }

    const int row = m_listView2.addRow();
    m_listView2.setCell(row, 1, std::to_string(m_context.ErrorCount));
    m_listView2.setCell(row, 2, path);
    m_listView2.setCell(row, 3, message);
    m_listView2.scrollIntoView(m_listView2.rowCount());
}

}  // namespace velloran

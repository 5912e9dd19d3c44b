#include "check/CheckRun.h"

#include "platform/PlatformError.h"
#include "shell/TextHelpers.h"

namespace velloran {

CheckRun::CheckRun(const Module1& settings, RunState& state, const MainViews& views,
                   FileServices& files, MessageBox& messages, EventYield& yield,
                   FileListBuilder& builder, RescueCopy& rescue)
    : m_settings(settings), m_state(state), m_views(views), m_files(files),
      m_messages(messages), m_yield(yield), m_builder(builder), m_rescue(rescue),
      m_recorder(state, m_context, views.ListView2, views.Text1)
{
}

// Each step is carried out on its own: a failure goes to the error recording, and the run goes
// on with the next step.
template <class Body> void CheckRun::step(Body&& body)
{
    try {
        body();
    } catch (const PlatformError& error) {
        m_recorder.record(error.code());
    }
}

void CheckRun::run()
{
    m_context = RunContext{};
    prepare();

    const std::int32_t count = m_state.FileCount;
    bool leftLoop = false;
    for (m_context.FileIndex = 1; m_context.FileIndex <= count && !leftLoop;) {
        checkFile();
        if (m_state.AbortFlag)
            leftLoop = true;
        else
            m_context.FileIndex += 1;
    }
    finish();
}

void CheckRun::prepare()
{
    m_context.Step = StepMarker::Before;
    m_state.FolderHead = 0;
    m_state.FolderTail = 2;
    m_state.FileCount = 0;
    m_state.AbortFlag = false;
    step([&] { m_views.ListView1.clear(); });
    step([&] { m_views.ListView2.clear(); });
    step([&] { m_views.ListView3.clear(); });
    step([&] { m_views.Text1.setText(""); });
    m_builder.dirlist();

    m_context.Step = StepMarker::Before1;
    step([&] { m_views.Label1.setCaption("ファイル数:     0/" + three(m_state.FileCount)); });
    step([&] { m_views.Label2.setCaption("ファイルサイズ: 0/" + three(m_state.TotalSize)); });
    step([&] { m_views.ProgressBar1.setValue(0); });
    step([&] { m_views.ProgressBar2.setValue(0); });
    step([&] { m_views.Command1.hide(); });
    step([&] { m_views.Command4.show(); });
    m_yield.yield();
    m_context.ErrorCount = 0;
}

void CheckRun::checkFile()
{
    RunContext& c = m_context;
    const std::string& path = m_state.FileList[c.FileIndex];

    c.FileError = false;
    c.Step = StepMarker::Open;
    step([&] { m_views.Label4.setCaption("チェック中のファイル: " + MakeFilename(path)); });
    m_yield.yield();
    step([&] { m_views.ListView1.select(c.FileIndex); });
    step([&] { m_views.ListView1.scrollIntoView(c.FileIndex); });
    m_yield.yield();
    step([&] { m_files.open(path); });
    if (!m_state.AbortFlag && !c.FileError) {
        c.Step = StepMarker::OpenRead;
        m_yield.yield();
        if (m_state.FileSizes[c.FileIndex] != 0)
            readBlocks();
    }

    // The end of the file's turn.
    step([&] { m_views.ProgressBar3.setValue(0); });
    m_yield.yield();
    if (m_state.AbortFlag) {
        step([&] { m_files.close(); });
        return;
    }
    step([&] {
        const int row = m_views.ListView3.addRow();
        m_views.ListView3.setCell(row, 1, three(c.FileIndex));
        m_views.ListView3.setCell(row, 2, path);
    });
    step([&] { m_views.ListView3.scrollIntoView(m_views.ListView3.rowCount()); });
    if (m_settings.RescueMode && !c.FileError)
        step([&] { m_rescue.copyStep(path); });
    c.BytesDone += m_state.FileSizes[c.FileIndex];
    step([&] {
        m_views.Label1.setCaption("ファイル数:     " + three(c.FileIndex) + "/" +
                                  three(m_state.FileCount));
    });
    step([&] {
        m_views.Label2.setCaption("ファイルサイズ: " + three(c.BytesDone) + "/" +
                                  three(m_state.TotalSize));
    });
    step([&] {
        m_views.ProgressBar1.setValue(static_cast<double>(c.FileIndex) / m_state.FileCount * 100);
    });
    step([&] {
        // Only empty files listed: all of their no bytes are done.
        const double done = m_state.TotalSize == 0
                                ? 100.0
                                : static_cast<double>(c.BytesDone) / m_state.TotalSize * 100;
        m_views.ProgressBar2.setValue(done);
    });
    step([&] { m_files.close(); });
    m_yield.yield();
}

void CheckRun::readBlocks()
{
    RunContext& c = m_context;
    const std::int64_t size = m_state.FileSizes[c.FileIndex];

    // One block size for the whole file: a change made meanwhile applies from the next file,
    // so no byte is skipped or read twice.
    const std::int32_t setting = m_settings.ReadByteSize;
    c.BlockSize = setting >= 1 && setting <= MaxReadByteSize ? setting : DefaultReadByteSize;
    c.FullBlocks = size / c.BlockSize;
    c.LastBlockSize = static_cast<std::int32_t>(size % c.BlockSize);
    c.BlockIndex = 0;
    // Grows only: the buffer keeps its capacity from file to file.
    m_readBuffer.resize(static_cast<std::size_t>(c.BlockSize));

    while (c.BlockIndex <= c.FullBlocks) {
        c.Step = StepMarker::DashRead;
        std::int32_t bytes = c.BlockSize;
        if (c.BlockIndex == c.FullBlocks) {
            if (c.LastBlockSize == 0)
                break;
            bytes = c.LastBlockSize;
        }
        c.Step = StepMarker::Read;
        step([&] { m_files.read(c.BlockIndex * c.BlockSize, m_readBuffer.data(), bytes); });
        if (m_state.AbortFlag || c.FileError)
            break;
        c.Step = StepMarker::ReadDash;
        step([&] { m_views.ProgressBar3.setValue(static_cast<double>(c.BlockIndex) /
                                          static_cast<double>(c.FullBlocks + 1) * 100); });
        m_yield.yield();
        c.BlockIndex += 1;
    }
}

void CheckRun::finish()
{
    step([&] { m_views.ProgressBar1.setValue(0); });
    step([&] { m_views.ProgressBar2.setValue(0); });
    step([&] { m_views.ProgressBar3.setValue(0); });
    step([&] { m_views.Command1.show(); });
    step([&] { m_views.Command4.hide(); });
    std::string message;
    if (m_state.AbortFlag)
        message = "中断しました";
    else if (m_context.ErrorCount > 0)
        message = std::to_string(m_context.ErrorCount) + "個のファイルにエラーがあります";
    else
        message = "正常に終了しました";
    step([&] { m_messages.show(message, m_settings.AppTitle); });
}

}  // namespace velloran

#include "check/CheckRun.h"

#include "platform/PlatformError.h"
#include "model/TextHelpers.h"

namespace velloran {

CheckRun::CheckRun(const Settings& settings, RunState& state, const MainViews& views,
                   FileServices& files, MessageBox& messages, EventYield& yield,
                   FileListBuilder& builder, RescueCopy& rescue)
    : m_settings(settings), m_state(state), m_views(views), m_files(files),
      m_messages(messages), m_yield(yield), m_builder(builder), m_rescue(rescue),
      m_recorder(state, m_context, views.errorList, views.otherErrorsBox)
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

    const std::int32_t count = m_state.fileCount;
    bool leftLoop = false;
    for (m_context.currentFile = 1; m_context.currentFile <= count && !leftLoop;) {
        checkFile();
        if (m_state.abortRequested)
            leftLoop = true;
        else
            m_context.currentFile += 1;
    }
    finish();
}

void CheckRun::prepare()
{
    m_context.phase = Phase::Listing;
    m_state.folderHead = 0;
    m_state.folderTail = 2;
    m_state.fileCount = 0;
    m_state.abortRequested = false;
    step([&] { m_views.fileList.clear(); });
    step([&] { m_views.errorList.clear(); });
    step([&] { m_views.checkedList.clear(); });
    step([&] { m_views.otherErrorsBox.setText(""); });
    m_builder.listDisc();

    m_context.phase = Phase::Preparing;
    step([&] { m_views.fileCountLabel.setCaption("ファイル数:     0/" + withThousandsSeparators(m_state.fileCount)); });
    step([&] { m_views.byteCountLabel.setCaption("ファイルサイズ: 0/" + withThousandsSeparators(m_state.totalBytes)); });
    step([&] { m_views.filesBar.setValue(0); });
    step([&] { m_views.bytesBar.setValue(0); });
    step([&] { m_views.checkButton.hide(); });
    step([&] { m_views.abortButton.show(); });
    m_yield.yield();
    m_context.errorCount = 0;
}

void CheckRun::checkFile()
{
    RunContext& c = m_context;
    const std::string& path = m_state.filePaths[c.currentFile];

    c.currentFileFailed = false;
    c.phase = Phase::Opening;
    step([&] { m_views.currentFileLabel.setCaption("チェック中のファイル: " + fileNameOf(path)); });
    m_yield.yield();
    step([&] { m_views.fileList.select(c.currentFile); });
    step([&] { m_views.fileList.scrollIntoView(c.currentFile); });
    m_yield.yield();
    step([&] { m_files.open(path); });
    if (!m_state.abortRequested && !c.currentFileFailed) {
        c.phase = Phase::Opened;
        m_yield.yield();
        if (m_state.fileSizes[c.currentFile] != 0)
            readBlocks();
    }

    // The end of the file's turn.
    step([&] { m_views.fileProgressBar.setValue(0); });
    m_yield.yield();
    if (m_state.abortRequested) {
        step([&] { m_files.close(); });
        return;
    }
    step([&] {
        const int row = m_views.checkedList.addRow();
        m_views.checkedList.setCell(row, 1, withThousandsSeparators(c.currentFile));
        m_views.checkedList.setCell(row, 2, path);
    });
    step([&] { m_views.checkedList.scrollIntoView(m_views.checkedList.rowCount()); });
    if (m_settings.rescueMode && !c.currentFileFailed)
        step([&] { m_rescue.copyStep(path); });
    c.bytesDone += m_state.fileSizes[c.currentFile];
    step([&] {
        m_views.fileCountLabel.setCaption("ファイル数:     " + withThousandsSeparators(c.currentFile) + "/" +
                                  withThousandsSeparators(m_state.fileCount));
    });
    step([&] {
        m_views.byteCountLabel.setCaption("ファイルサイズ: " + withThousandsSeparators(c.bytesDone) + "/" +
                                  withThousandsSeparators(m_state.totalBytes));
    });
    step([&] {
        m_views.filesBar.setValue(static_cast<double>(c.currentFile) / m_state.fileCount * 100);
    });
    step([&] {
        // Only empty files listed: all of their no bytes are done.
        const double done = m_state.totalBytes == 0
                                ? 100.0
                                : static_cast<double>(c.bytesDone) / m_state.totalBytes * 100;
        m_views.bytesBar.setValue(done);
    });
    step([&] { m_files.close(); });
    m_yield.yield();
}

void CheckRun::readBlocks()
{
    RunContext& c = m_context;
    const std::int64_t size = m_state.fileSizes[c.currentFile];

    // One block size for the whole file: a change made meanwhile applies from the next file,
    // so no byte is skipped or read twice.
    const std::int32_t setting = m_settings.blockSize;
    c.blockSize = setting >= 1 && setting <= MaxBlockSize ? setting : DefaultBlockSize;
    c.fullBlocks = size / c.blockSize;
    c.lastBlockSize = static_cast<std::int32_t>(size % c.blockSize);
    c.currentBlock = 0;
    // Grows only: the buffer keeps its capacity from file to file.
    m_readBuffer.resize(static_cast<std::size_t>(c.blockSize));

    while (c.currentBlock <= c.fullBlocks) {
        c.phase = Phase::BeforeBlock;
        std::int32_t bytes = c.blockSize;
        if (c.currentBlock == c.fullBlocks) {
            if (c.lastBlockSize == 0)
                break;
            bytes = c.lastBlockSize;
        }
        c.phase = Phase::ReadingBlock;
        step([&] { m_files.read(c.currentBlock * c.blockSize, m_readBuffer.data(), bytes); });
        if (m_state.abortRequested || c.currentFileFailed)
            break;
        c.phase = Phase::AfterBlock;
        step([&] { m_views.fileProgressBar.setValue(static_cast<double>(c.currentBlock) /
                                          static_cast<double>(c.fullBlocks + 1) * 100); });
        m_yield.yield();
        c.currentBlock += 1;
    }
}

void CheckRun::finish()
{
    step([&] { m_views.filesBar.setValue(0); });
    step([&] { m_views.bytesBar.setValue(0); });
    step([&] { m_views.fileProgressBar.setValue(0); });
    step([&] { m_views.checkButton.show(); });
    step([&] { m_views.abortButton.hide(); });
    std::string message;
    if (m_state.abortRequested)
        message = "中断しました";
    else if (m_context.errorCount > 0)
        message = std::to_string(m_context.errorCount) + "個のファイルにエラーがあります";
    else
        message = "正常に終了しました";
    step([&] { m_messages.show(message, m_settings.appTitle); });
}

}  // namespace velloran

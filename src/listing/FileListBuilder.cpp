#include "listing/FileListBuilder.h"

#include "platform/PlatformError.h"
#include "model/TextHelpers.h"

namespace velloran {

FileListBuilder::FileListBuilder(RunState& state, ListView& fileList, TextBox& otherErrorsBox,
                                 FileServices& files, MessageBox& messages, EventYield& yield,
                                 RescueCopy& rescue, const Settings& settings)
    : m_state(state), m_fileList(fileList), m_otherErrorsBox(otherErrorsBox), m_files(files),
      m_messages(messages), m_yield(yield), m_rescue(rescue), m_settings(settings)
{
}

// Runs one step; a failure becomes a line of otherErrorsBox and the listing goes on. Returns whether the
// step succeeded.
template <class Step> bool FileListBuilder::step(Step&& body)
{
    try {
        body();
        return true;
    } catch (const PlatformError& error) {
        recordFailure(error.code());
        return false;
    }
}

void FileListBuilder::recordFailure(int code)
{
    const std::string line = std::to_string(code) + " ファイルリスト作成中に、フォルダ " +
                             m_currentFolder + " " + m_entryName +
                             " の次のファイルの取得エラーが発生しました。" +
                             "リードチェックできないファイルが存在するかもしれません\r\n";
    m_otherErrorsBox.setText(m_otherErrorsBox.text() + line);
    m_entryName.clear();
}

void FileListBuilder::listDisc()
{
    m_state.totalBytes = 0;
    m_limitReached = false;
    m_entryName.clear();
    while (!m_limitReached && m_state.folderTail != m_state.folderHead + 1) {
        m_currentFolder = m_state.folderQueue[m_state.folderHead + 1];
        listFiles();
        if (m_limitReached)
            break;
        listFolders();
        if (m_limitReached)
            break;
        m_state.folderHead += 1;
    }
    m_currentFolder.clear();
    m_entryName.clear();
}

// Fetches the next name of the pass. A failure ends the pass, unless only that one entry was
// unusable: then its line is written and the pass goes on after it.
void FileListBuilder::fetch(bool first, int mask)
{
    for (;;) {
        try {
            m_entryName = first ? m_files.firstEntry(m_currentFolder, mask) : m_files.nextEntry();
            return;
        } catch (const PlatformError& error) {
            recordFailure(error.code());
            if (!error.passGoesOn())
                return;
            first = false;
        }
    }
}

void FileListBuilder::listFiles()
{
    fetch(true, MaskFiles);
    while (!m_entryName.empty()) {
        if (m_entryName != "." && m_entryName != "..") {
            const std::string path = m_currentFolder + m_entryName;
            std::int64_t size = 0;
            // A file whose size cannot be had is left out, with its line in otherErrorsBox, so that
            // row k of fileList and entry k of the table stay the same file.
            if (step([&] { size = m_files.fileLength(path); })) {
                const int row = m_fileList.addRow();
                m_fileList.setCell(row, 1, std::to_string(m_state.fileCount + 1));
                m_fileList.setCell(row, 2, path);
                m_fileList.setCell(row, 3, withThousandsSeparators(size));
                if (m_state.fileCount >= TableSize) {
                    m_messages.show("ファイルの数が10万を超えました", m_settings.appTitle);
                    m_limitReached = true;
                    return;
                }
                m_state.fileCount += 1;
                m_fileList.scrollIntoView(m_fileList.rowCount());
                m_state.filePaths[m_state.fileCount] = path;
                m_state.fileSizes[m_state.fileCount] = size;
                m_state.totalBytes += size;
            }
        }
        fetch(false, MaskFiles);
        m_yield.yield();
    }
}

void FileListBuilder::listFolders()
{
    fetch(true, MaskFolders);
    while (!m_entryName.empty()) {
        if (m_entryName != "." && m_entryName != "..") {
            const std::string subfolderPath = m_currentFolder + m_entryName + "\\";
            int attributes = 0;
            // An entry whose attributes cannot be had is not queued: it may not be a folder.
            if (step([&] { attributes = m_files.attributes(m_currentFolder + m_entryName); }) &&
                (attributes & AttrDirectory) != 0) {
                m_yield.yield();
                m_state.folderQueue[m_state.folderTail] = subfolderPath;
                step([&] { m_rescue.folderStep(subfolderPath); });
                m_state.folderTail += 1;
            }
        }
        if (m_state.folderTail > TableSize) {
            m_messages.show("フォルダの数が10万を超えました", m_settings.appTitle);
            m_limitReached = true;
            return;
        }
        fetch(false, MaskFolders);
    }
}

}  // namespace velloran

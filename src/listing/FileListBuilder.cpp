#include "listing/FileListBuilder.h"

#include "platform/PlatformError.h"
#include "shell/TextHelpers.h"

namespace velloran {

FileListBuilder::FileListBuilder(RunState& state, ListView& listView1, TextBox& text1,
                                 FileServices& files, MessageBox& messages, EventYield& yield,
                                 RescueCopy& rescue, const Module1& settings)
    : m_state(state), m_listView1(listView1), m_text1(text1), m_files(files),
      m_messages(messages), m_yield(yield), m_rescue(rescue), m_settings(settings)
{
}

// Runs one step; a failure becomes a line of Text1 and the listing goes on. Returns whether the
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
    m_text1.setText(m_text1.text() + line);
    m_entryName.clear();
}

void FileListBuilder::dirlist()
{
    m_state.TotalSize = 0;
    m_limitReached = false;
    m_entryName.clear();
    while (!m_limitReached && m_state.FolderTail != m_state.FolderHead + 1) {
        m_currentFolder = m_state.FolderList[m_state.FolderHead + 1];
        listFiles();
        if (m_limitReached)
            break;
        listFolders();
        if (m_limitReached)
            break;
        m_state.FolderHead += 1;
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
            // A file whose size cannot be had is left out, with its line in Text1, so that
            // row k of ListView1 and entry k of the table stay the same file.
            if (step([&] { size = m_files.fileLength(path); })) {
                const int row = m_listView1.addRow();
                m_listView1.setCell(row, 1, std::to_string(m_state.FileCount + 1));
                m_listView1.setCell(row, 2, path);
                m_listView1.setCell(row, 3, three(size));
                if (m_state.FileCount >= TableSize) {
                    m_messages.show("ファイルの数が10万を超えました", m_settings.AppTitle);
                    m_limitReached = true;
                    return;
                }
                m_state.FileCount += 1;
                m_listView1.scrollIntoView(m_listView1.rowCount());
                m_state.FileList[m_state.FileCount] = path;
                m_state.FileSizes[m_state.FileCount] = size;
                m_state.TotalSize += size;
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
                m_state.FolderList[m_state.FolderTail] = subfolderPath;
                step([&] { m_rescue.folderStep(subfolderPath); });
                m_state.FolderTail += 1;
            }
        }
        if (m_state.FolderTail > TableSize) {
            m_messages.show("フォルダの数が10万を超えました", m_settings.AppTitle);
            m_limitReached = true;
            return;
        }
        fetch(false, MaskFolders);
    }
}

}  // namespace velloran

#include "listing/FileListBuilder.h"

#include <memory>
#include <utility>

#include "model/TextHelpers.h"
#include "platform/PlatformError.h"

namespace velloran {

// Hands out the names of one kind from the current folder's listing, one at a time. The failures
// it meets on the way (the folder that would not open, an entry unusable on its own, a listing
// that broke off) each become a line as they are reached, so each pass reports them in its turn.
// A failure of the whole folder is one failure: the run's record keeps the file pass's line only.
class FileListBuilder::Pass {
public:
    Pass(FileListBuilder& builder, EntryKind kind) : m_builder(builder), m_kind(kind)
    {
        if (m_builder.m_openFailure != 0) {
            m_builder.recordFailure(m_builder.m_openFailure, {}, m_kind == EntryKind::File);
            m_ended = true;
        }
    }

    // The next name of this kind into m_entryName, or "" at the end of the pass.
    void next()
    {
        const FolderListing& listing = m_builder.m_listing;
        while (!m_ended && m_position < listing.entries.size()) {
            const FolderEntry& entry = listing.entries[m_position++];
            // An entry that could not be examined may be of either kind: both passes report it.
            if (entry.kind != m_kind && entry.kind != EntryKind::Unknown)
                continue;
            if (entry.failure != 0) {
                const bool folder = entry.kind == EntryKind::Folder;
                m_builder.recordFailure(entry.failure, m_builder.m_currentFolder + entry.name +
                                                           (folder ? "\\" : ""));
                // As after a good entry: thousands of bad names are no reason to miss a stop.
                m_builder.m_checkpoint.reached();
                continue;
            }
            m_builder.m_entryName = entry.name;
            return;
        }
        if (!m_ended && listing.failure != 0)
            m_builder.recordFailure(listing.failure, {}, m_kind == EntryKind::File);
        m_ended = true;
        m_builder.m_entryName.clear();
    }

private:
    FileListBuilder& m_builder;
    EntryKind m_kind;
    std::size_t m_position = 0;
    bool m_ended = false;
};

FileListBuilder::FileListBuilder(RunState& state, ListView& fileList, TextBox& otherErrorsBox,
                                 DiscReader& files, MessageBox& messages, RunCheckpoint& checkpoint,
                                 const Settings& settings, FolderQueued folderQueued)
    : m_state(state), m_fileList(fileList), m_otherErrorsBox(otherErrorsBox), m_files(files),
      m_messages(messages), m_checkpoint(checkpoint), m_settings(settings),
      m_folderQueued(std::move(folderQueued))
{}

// Runs one step; a failure becomes a line of otherErrorsBox and the listing goes on. Returns
// whether the step succeeded.
template <class Step> bool FileListBuilder::step(Step&& body, const std::string& entry)
{
    try {
        body();
        return true;
    } catch (const PlatformError& error) {
        recordFailure(error.code(), entry);
        return false;
    }
}

void FileListBuilder::recordFailure(int code, const std::string& skippedEntry, bool inRecord)
{
    const std::string line = std::to_string(code) + " ファイルリスト作成中に、フォルダ " +
                             m_currentFolder + " " + m_entryName +
                             " の次のファイルの取得エラーが発生しました。" +
                             "リードチェックできないファイルが存在するかもしれません\r\n";
    m_otherErrorsBox.append(line);
    if (inRecord)
        m_state.lastRun.otherErrors.push_back({line.substr(0, line.size() - 2), skippedEntry});
    m_entryName.clear();
}

void FileListBuilder::listDisc()
{
    m_state.totalBytes = 0;
    m_limitReached = false;
    m_entryName.clear();
    while (!m_limitReached && m_state.foldersListed < m_state.folderQueue.size()) {
        m_currentFolder = m_state.folderQueue[m_state.foldersListed];
        m_listing = {};
        m_openFailure = 0;
        try {
            m_listing = m_files.listFolder(m_currentFolder);
        } catch (const PlatformError& error) {
            m_openFailure = error.code();
        }
        listFiles();
        if (m_limitReached)
            break;
        listFolders();
        if (m_limitReached)
            break;
        m_state.foldersListed += 1;
    }
    m_currentFolder.clear();
    m_listing = {};
    m_entryName.clear();
}

void FileListBuilder::listFiles()
{
    Pass pass(*this, EntryKind::File);
    pass.next();
    while (!m_entryName.empty()) {
        auto path = std::make_shared<const std::string>(m_currentFolder + m_entryName);
        std::int64_t size = 0;
        // A file whose size cannot be had is left out, with its line in otherErrorsBox, so that
        // row k of fileList and listed file k stay the same file.
        if (step([&] { size = m_files.fileSize(*path); }, *path)) {
            const int row = m_fileList.addRow();
            m_fileList.setCell(row, 1, std::to_string(m_state.listedFiles.size() + 1));
            m_fileList.setCell(row, 2, path);
            m_fileList.setCell(row, 3, withThousandsSeparators(size));
            if (m_state.listedFiles.size() >= MaxListedFiles) {
                m_messages.show("ファイルの数が10万を超えました", m_settings.appTitle);
                m_limitReached = true;
                m_state.lastRun.limit = ListingLimit::Files;
                m_state.lastRun.firstNotListed = *path;
                return;
            }
            m_state.listedFiles.push_back({std::move(path), size});
            m_fileList.scrollIntoView(m_fileList.rowCount());
            m_state.totalBytes += size;
        }
        pass.next();
        m_checkpoint.reached();
    }
}

void FileListBuilder::listFolders()
{
    Pass pass(*this, EntryKind::Folder);
    pass.next();
    while (!m_entryName.empty()) {
        const std::string subfolder = m_currentFolder + m_entryName + "\\";
        m_checkpoint.reached();
        m_state.folderQueue.push_back(subfolder);
        if (m_folderQueued)
            step([&] { m_folderQueued(subfolder); });
        if (m_state.folderQueue.size() >= MaxQueuedFolders) {
            m_messages.show("フォルダの数が10万を超えました", m_settings.appTitle);
            m_limitReached = true;
            m_state.lastRun.limit = ListingLimit::Folders;
            // The folder after the one being listed: it and all after it go unlisted.
            if (m_state.foldersListed + 1 < m_state.folderQueue.size())
                m_state.lastRun.firstNotListed = m_state.folderQueue[m_state.foldersListed + 1];
            return;
        }
        pass.next();
    }
}

}  // namespace velloran

#pragma once

#include <functional>
#include <string>

#include "model/RunState.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// Lists the disc breadth-first from the root of the folder queue into fileList and the run's
// listed files. Its failures become lines of otherErrorsBox and never stop it.
class FileListBuilder {
public:
    // Called with each subfolder as it is queued ("D:\a\b\"); a PlatformError it throws becomes
    // a line of otherErrorsBox like any failure of the listing.
    using FolderQueued = std::function<void(const std::string& folder)>;

    FileListBuilder(RunState& state, ListView& fileList, TextBox& otherErrorsBox, DiscReader& files,
                    MessageBox& messages, RunCheckpoint& checkpoint, const Settings& settings,
                    FolderQueued folderQueued);

    void listDisc();

private:
    // One pass over the current folder's listing, for the entries of one kind.
    class Pass;

    void listFiles();
    void listFolders();
    // `skippedEntry`: the path of the entry the failure leaves out of the listing, if one.
    // `inRecord`: false for a line the box repeats but the run's record keeps only once.
    void recordFailure(int code, const std::string& skippedEntry = {}, bool inRecord = true);
    template <class Step> bool step(Step&& body, const std::string& entry = {});

    RunState& m_state;
    ListView& m_fileList;
    TextBox& m_otherErrorsBox;
    DiscReader& m_files;
    MessageBox& m_messages;
    RunCheckpoint& m_checkpoint;
    const Settings& m_settings;
    FolderQueued m_folderQueued;

    std::string m_currentFolder;
    // The current folder's entries, read once for both passes, or the code that kept it closed.
    FolderListing m_listing;
    int m_openFailure = 0;
    // The last name a pass gave; a failure line names it as the entry before the trouble.
    std::string m_entryName;
    bool m_limitReached = false;
};

}  // namespace velloran

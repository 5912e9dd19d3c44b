#pragma once

#include <string>

#include "check/RescueCopy.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "model/Settings.h"
#include "model/RunState.h"

namespace velloran {

// Lists the disc breadth-first from the root of the folder queue into fileList and the file table.
// Its failures become lines of otherErrorsBox and never stop it.
class FileListBuilder {
public:
    FileListBuilder(RunState& state, ListView& fileList, TextBox& otherErrorsBox, FileServices& files,
                    MessageBox& messages, EventYield& yield, RescueCopy& rescue,
                    const Settings& settings);

    void listDisc();

private:
    void listFiles();
    void listFolders();
    void fetch(bool first, int mask);
    void recordFailure(int code);
    template <class Step> bool step(Step&& body);

    RunState& m_state;
    ListView& m_fileList;
    TextBox& m_otherErrorsBox;
    FileServices& m_files;
    MessageBox& m_messages;
    EventYield& m_yield;
    RescueCopy& m_rescue;
    const Settings& m_settings;

    std::string m_currentFolder;
    std::string m_entryName;
    bool m_limitReached = false;
};

}  // namespace velloran

#pragma once

#include <string>

#include "check/RescueCopy.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "shell/Module1.h"
#include "shell/RunState.h"

namespace velloran {

// dirlist: lists the disc breadth-first from FolderList(1) into ListView1 and the file table.
// Its failures become lines of Text1 and never stop it.
class FileListBuilder {
public:
    FileListBuilder(RunState& state, ListView& listView1, TextBox& text1, FileServices& files,
                    MessageBox& messages, EventYield& yield, RescueCopy& rescue,
                    const Module1& settings);

    void dirlist();

private:
    void listFiles();
    void listFolders();
    void fetch(bool first, int mask);
    void recordFailure(int code);
    template <class Step> bool step(Step&& body);

    RunState& m_state;
    ListView& m_listView1;
    TextBox& m_text1;
    FileServices& m_files;
    MessageBox& m_messages;
    EventYield& m_yield;
    RescueCopy& m_rescue;
    const Module1& m_settings;

    std::string m_currentFolder;
    std::string m_entryName;
    bool m_limitReached = false;
};

}  // namespace velloran

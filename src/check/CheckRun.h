#pragma once

#include <vector>

#include "check/ErrorRecorder.h"
#include "check/RescueCopy.h"
#include "check/RunContext.h"
#include "listing/FileListBuilder.h"
#include "platform/FileServices.h"
#include "mainform/MainViews.h"
#include "model/Settings.h"
#include "model/RunState.h"

namespace velloran {

// The read-check run behind the check button: lists the disc, reads every listed file in blocks,
// records every failure, copies clean files in rescue mode, and ends with one message.
class CheckRun {
public:
    CheckRun(const Settings& settings, RunState& state, const MainViews& views, FileServices& files,
             MessageBox& messages, EventYield& yield, FileListBuilder& builder,
             RescueCopy& rescue);

    // Throws RunCancelled (from a yield) when the window goes away during the run.
    void run();

    const RunContext& context() const { return m_context; }

private:
    void prepare();
    void checkFile();
    void readBlocks();
    void finish();
    template <class Body> void step(Body&& body);

    const Settings& m_settings;
    RunState& m_state;
    const MainViews& m_views;
    FileServices& m_files;
    MessageBox& m_messages;
    EventYield& m_yield;
    FileListBuilder& m_builder;
    RescueCopy& m_rescue;

    RunContext m_context;
    ErrorRecorder m_recorder;
    std::vector<char> m_readBuffer;
};

}  // namespace velloran

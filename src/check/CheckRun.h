#pragma once

#include <functional>

#include "check/ErrorRecorder.h"
#include "check/RescueCopy.h"
#include "check/RunContext.h"
#include "check/RunViews.h"
#include "model/RunState.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The read-check run behind the check button: lists the disc, reads every listed file in blocks,
// records every failure, copies clean files in rescue mode, and ends with one message.
class CheckRun {
public:
    // listDisc: fills the run state's listed files from its folder queue.
    CheckRun(const Settings& settings, RunState& state, const RunViews& views, DiscReader& files,
             MessageBox& messages, EventYield& yield, std::function<void()> listDisc,
             RescueCopy& rescue);

    // Whatever a yield throws (the window going away) ends the run there.
    void run();

    const RunContext& context() const { return m_context; }

private:
    void prepare();
    void checkFile();
    void readBlocks(std::int64_t size);
    void finish();
    template <class Body> void step(Body&& body);

    const Settings& m_settings;
    RunState& m_state;
    RunViews m_views;
    DiscReader& m_files;
    MessageBox& m_messages;
    EventYield& m_yield;
    std::function<void()> m_listDisc;
    RescueCopy& m_rescue;

    RunContext m_context;
    ErrorRecorder m_recorder;
};

}  // namespace velloran

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/ChecksumBook.h"
#include "check/ErrorRecorder.h"
#include "check/RescueCopy.h"
#include "check/RunContext.h"
#include "check/RunViews.h"
#include "model/RangeMap.h"
#include "model/ReadWatch.h"
#include "model/RescueRecord.h"
#include "model/RunState.h"
#include "model/RunStop.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The read-check run behind the check button: lists the disc, reads every listed file in blocks,
// records every failure, copies clean files in rescue mode, and ends with one message. It runs on
// a thread of its own; an abort (stop.aborted()) ends it at the next block.
class CheckRun {
public:
    // discRoot, discLabel: the drive chosen when the run was asked for. listDisc: fills the run
    // state's listed files from its folder queue. digests: the platform's checksums, with which
    // the files the disc's checksum lists name are verified in the same read; null: none are.
    // watch: told of every read before the drive is asked and when it returns.
    CheckRun(const Settings& settings, RunState& state, const RunViews& views, DiscReader& files,
             MessageBox& messages, RunCheckpoint& checkpoint, const RunStop& stop,
             std::string discRoot, std::string discLabel, std::function<void()> listDisc,
             RescueCopy& rescue, ReadWatch& watch, const DigestMaker* digests = nullptr);

    // Whatever a checkpoint throws (the window going away) ends the run there.
    void run();
    // Ends the run in place of its thread, which is held in an operation that may never return
    // (a read stuck in the kernel), as the run would have ended at the next block.
    void endInPlace();
    // The window has gone: the run's record ends here, without its closing steps.
    void cancel();

    const RunContext& context() const { return m_context; }

private:
    void prepare();
    void checkFile();
    void readBlocks(std::int64_t size);
    // Map mode: reads the whole file past its failures and records every range it could not read.
    void readMapped(const std::string& path, std::int64_t size);
    // When the open file was last modified, where the reader tells it.
    std::optional<std::int64_t> modifiedTime();
    // Whether the open file's size is no longer `listed`; the failure is then recorded.
    bool noteSizeChange(std::int64_t listed);
    // The run's disc's own volume identity, "" where the reader does not tell it.
    std::string discIdentity();
    // The names of the entries in the disc folder that holds `path`.
    const FoldedNames& siblingsOf(const std::string& path);
    void recordMappedRanges(const RangeMap& map);
    // An abort, or the run's time limit passed.
    bool stopping();
    // How long a read of the current file (of `size` bytes) took, and what it found.
    void noteRead(std::int64_t offset, std::int32_t bytes, std::chrono::steady_clock::duration took,
                  std::int64_t size);
    // Reads the user's list and the lists among the disc's files into m_checksums, as the run
    // reads any file: shown, timed, and left at a stop.
    void gatherChecksums();
    // size: the list's, when the listing knows it; else it is asked first.
    void readChecksumList(const std::string& path, std::optional<std::int64_t> size,
                          const std::string& namesFrom);
    // A list whose bytes were had already.
    void feedChecksumList(const std::string& path, const std::string& namesFrom,
                          std::string_view text);
    void startDigests(const std::string& path);
    // Compares what the file's bytes came to with what the lists give, and records it; a
    // mismatch is an error of the file. copied: the digests of the file's copy, read back, held
    // to the lists instead.
    void verifyFile(const RescueCopy::Digests* copied = nullptr);
    // The names the disc's root takes in the rescue folder: the program's own files there must
    // not take one.
    std::vector<std::string> rootNamesInRescue() const;
    // The rescue folder's checksum list and record, after the copies.
    void writeRescueFiles();
    void finish();
    template <class Body> void step(Body&& body);

    const Settings& m_settings;
    RunState& m_state;
    RunViews m_views;
    DiscReader& m_files;
    MessageBox& m_messages;
    RunCheckpoint& m_checkpoint;
    const RunStop& m_stop;
    std::string m_discRoot;
    std::string m_discLabel;
    std::function<void()> m_listDisc;
    RescueCopy& m_rescue;
    ReadWatch& m_watch;

    RunContext m_context;
    ErrorRecorder m_recorder;

    const DigestMaker* m_digests;
    ChecksumBook m_checksums;
    // The current file's digests, one of each kind its lists give, fed as its blocks are read.
    std::vector<std::pair<DigestKind, std::unique_ptr<Digest>>> m_running;
    std::vector<char> m_block;
    // False once the current file's bytes reached its digests out of order or with a gap.
    bool m_digestsWhole = true;
    // The current file's bytes have been compared with its lists.
    bool m_verified = false;

    std::optional<RunClock::Clock::time_point> m_deadline;
    bool m_timeUp = false;
    // Map mode: the current file's failed reads and their codes.
    struct FailedRead {
        std::int64_t offset;
        std::int32_t count;
        int code;
    };
    std::vector<FailedRead> m_failedReads;
    std::unordered_map<std::string, FoldedNames> m_siblings;
    bool m_siblingsListed = false;
    // Why the rescue folder was refused (the closing message); "" when it was not.
    std::string m_refusal;
    // Map mode: files read whole whose copy is still an earlier partial one.
    int m_stillPartial = 0;
};

}  // namespace velloran

#include "check/CheckRun.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "check/ChecksumList.h"
#include "check/MapReader.h"
#include "check/ReadTimes.h"
#include "model/TextHelpers.h"
#include "platform/OperationAbandoned.h"
#include "platform/PlatformError.h"

namespace velloran {

CheckRun::CheckRun(const Settings& settings, RunState& state, const RunViews& views,
                   DiscReader& files, MessageBox& messages, RunCheckpoint& checkpoint,
                   const RunStop& stop, std::string discRoot, std::string discLabel,
                   std::function<void()> listDisc, RescueCopy& rescue, ReadWatch& watch,
                   const DigestMaker* digests)
    : m_settings(settings), m_state(state), m_views(views), m_files(files), m_messages(messages),
      m_checkpoint(checkpoint), m_stop(stop), m_discRoot(std::move(discRoot)),
      m_discLabel(std::move(discLabel)), m_listDisc(std::move(listDisc)), m_rescue(rescue),
      m_watch(watch), m_recorder(state, m_context, views.errorList, views.otherErrorsBox),
      m_digests(digests)
{}

// A file operation or a rescue step is carried out on its own: a failure goes to the error
// recording, and the run goes on with the next step. An operation given up for an abort or a
// close is no failure of the file: the next look at the stop acts on what gave it up.
template <class Body> void CheckRun::step(Body&& body)
{
    try {
        body();
    } catch (const OperationAbandoned&) {
    } catch (const PlatformError& error) {
        m_recorder.record(error.code());
    }
}

void CheckRun::run()
{
    m_context = RunContext{};
    m_siblingsListed = false;
    m_timeUp = false;
    m_refusal.clear();
    m_stillPartial = 0;
    m_deadline.reset();
    if (const double limit = m_settings.timeLimitSeconds; limit > 0)
        m_deadline = m_watch.clock().now() + std::chrono::duration_cast<RunClock::Clock::duration>(
                                                 std::chrono::duration<double>(limit));
    {
        // Open before the listing, which mirrors folders as it queues them; let go before the
        // closing message, so a rescue stick can be removed once it shows.
        const RescueCopy::RunScope rescueFolder(m_rescue, m_discLabel);
        prepare();
        // The folder's bookkeeping before the first copy; a listing cut short tells no disc.
        if (m_settings.rescueMode && !stopping())
            m_rescue.beginCopies(m_state.listedFiles,
                                 {static_cast<std::int64_t>(m_state.listedFiles.size()),
                                  m_state.totalBytes, discIdentity()},
                                 rootNamesInRescue());
        if (m_settings.rescueMode && m_rescue.refusal()) {
            // A rescue into that folder was asked for: the disc is not read without it.
            m_recorder.note(*m_rescue.refusal());
            m_refusal = *m_rescue.refusal();
            m_state.lastRun.rescueRefusal = m_rescue.refusalReason();
        }

        const auto count =
            m_refusal.empty() ? static_cast<std::int32_t>(m_state.listedFiles.size()) : 0;
        // Stopped while the lists were read: no file is opened.
        bool leftLoop = stopping();
        for (m_context.currentFile = 1; m_context.currentFile <= count && !leftLoop;) {
            checkFile();
            if (stopping())
                leftLoop = true;
            else
                m_context.currentFile += 1;
        }
        // After an abort too: the copies made so far are whole, and the list says so.
        if (m_settings.rescueMode)
            writeRescueFiles();
    }
    finish();
}

void CheckRun::prepare()
{
    m_context.phase = Phase::Listing;
    RunRecord& record = m_state.lastRun;
    record = RunRecord{};
    record.discRoot = m_discRoot;
    record.discLabel = m_discLabel;
    record.blockSize = usableBlockSize(m_settings.blockSize);
    record.slowLimit = m_settings.slowSeconds;
    record.rescueMode = m_settings.rescueMode;
    record.mapMode = m_settings.mapMode;
    record.retries = record.mapMode ? std::max(0, m_settings.retries.load()) : 0;
    record.rescueFolder = m_settings.rescueFolder.get();
    record.started = std::chrono::system_clock::now();
    m_state.folderQueue.assign(1, m_discRoot);
    m_state.foldersListed = 0;
    m_state.listedFiles.clear();
    m_views.fileList.clear();
    m_views.errorList.clear();
    m_views.checkedList.clear();
    m_views.otherErrorsBox.setText("");
    m_listDisc();
    record.files.reserve(m_state.listedFiles.size());
    for (const ListedFile& file : m_state.listedFiles)
        record.files.push_back(FileRecord{file});

    m_context.phase = Phase::Preparing;
    m_watch.setTotal(m_state.totalBytes);
    const auto count = static_cast<std::int64_t>(m_state.listedFiles.size());
    m_views.fileCountLabel.setCaption("ファイル数:     0/" + withThousandsSeparators(count));
    m_views.byteCountLabel.setCaption("ファイルサイズ: 0/" +
                                      withThousandsSeparators(m_state.totalBytes));
    m_views.filesBar.setValue(0);
    m_views.bytesBar.setValue(0);
    m_views.checkButton.hide();
    m_views.abortButton.show();
    m_checkpoint.reached();
    // Read as the files are, once the run can be stopped: a list may be large, or held up by
    // the medium.
    gatherChecksums();
    m_context.errorCount = 0;
    m_context.failedFiles = 0;
}

void CheckRun::checkFile()
{
    RunContext& c = m_context;
    // A copy: the path stays alive whatever happens to the run state meanwhile.
    const ListedFile file = m_state.listedFiles[static_cast<std::size_t>(c.currentFile - 1)];
    const std::string& path = *file.path;
    const auto count = static_cast<std::int64_t>(m_state.listedFiles.size());

    c.currentFileFailed = false;
    m_verified = false;
    c.phase = Phase::Opening;
    m_views.currentFileLabel.setCaption("チェック中のファイル: " + fileNameOf(path));
    m_watch.startFile(file.path, c.bytesDone, file.size);
    m_checkpoint.reached();
    m_views.fileList.select(c.currentFile);
    m_views.fileList.scrollIntoView(c.currentFile);
    m_checkpoint.reached();
    step([&] { m_files.open(path); });
    if (c.currentFileFailed)
        m_watch.mark(0, file.size, RunTrace::Mark::Unreadable);
    if (!stopping() && !c.currentFileFailed) {
        c.phase = Phase::Opened;
        m_checkpoint.reached();
        startDigests(path);
        if (m_state.lastRun.mapMode) {
            readMapped(path, file.size);
        } else {
            if (file.size != 0)
                readBlocks(file.size);
            if (!stopping() && !c.currentFileFailed)
                noteSizeChange(file.size);
        }
    }

    // The end of the file's turn.
    m_views.fileProgressBar.setValue(0);
    m_checkpoint.reached();
    if (stopping()) {
        step([&] { m_files.close(); });
        return;
    }
    if (!m_verified)
        verifyFile();
    // Map mode tells the files apart: the list of sound files holds only those with no bad range.
    if (!m_state.lastRun.mapMode || !c.currentFileFailed) {
        const int row = m_views.checkedList.addRow();
        m_views.checkedList.setCell(row, 1, withThousandsSeparators(c.currentFile));
        m_views.checkedList.setCell(row, 2, file.path);
        m_views.checkedList.scrollIntoView(m_views.checkedList.rowCount());
    }
    if (const auto index = static_cast<std::size_t>(c.currentFile - 1);
        index < m_state.lastRun.files.size())
        m_state.lastRun.files[index].checked = true;
    // Map mode copies from its own reads.
    if (m_settings.rescueMode && !c.currentFileFailed && !m_state.lastRun.mapMode)
        step([&] { m_rescue.copyCheckedFile(path, siblingsOf(path)); });
    c.bytesDone += file.size;
    m_watch.passed(c.bytesDone);
    m_views.fileCountLabel.setCaption("ファイル数:     " + withThousandsSeparators(c.currentFile) +
                                      "/" + withThousandsSeparators(count));
    m_views.byteCountLabel.setCaption("ファイルサイズ: " + withThousandsSeparators(c.bytesDone) +
                                      "/" + withThousandsSeparators(m_state.totalBytes));
    m_views.filesBar.setValue(static_cast<double>(c.currentFile) / static_cast<double>(count) *
                              100);
    // Only empty files listed: all of their no bytes are done.
    m_views.bytesBar.setValue(m_state.totalBytes == 0
                                  ? 100.0
                                  : static_cast<double>(c.bytesDone) /
                                        static_cast<double>(m_state.totalBytes) * 100);
    step([&] { m_files.close(); });
    m_checkpoint.reached();
}

void CheckRun::readBlocks(std::int64_t size)
{
    RunContext& c = m_context;

    // One block size for the whole file: a change made meanwhile applies from the next file,
    // so no byte is skipped or read twice.
    c.blockSize = usableBlockSize(m_settings.blockSize);
    c.fullBlocks = size / c.blockSize;
    c.lastBlockSize = static_cast<std::int32_t>(size % c.blockSize);
    c.currentBlock = 0;
    if (!m_running.empty())
        m_block.resize(static_cast<std::size_t>(c.blockSize));

    while (c.currentBlock <= c.fullBlocks) {
        c.phase = Phase::BeforeBlock;
        std::int32_t bytes = c.blockSize;
        if (c.currentBlock == c.fullBlocks) {
            if (c.lastBlockSize == 0)
                break;
            bytes = c.lastBlockSize;
        }
        c.phase = Phase::ReadingBlock;
        // Unless a checksum list names the file, the bytes are never looked at: the read drops
        // them instead of copying them here.
        char* const buffer = m_running.empty() ? nullptr : m_block.data();
        const std::int64_t offset = c.currentBlock * c.blockSize;
        m_watch.startRead(offset);
        try {
            m_files.read(offset, buffer, bytes);
        } catch (const OperationAbandoned&) {
        } catch (const PlatformError& error) {
            // A file that ends early was cut short while it was read: not a damaged block.
            if (!noteSizeChange(size))
                m_recorder.record(error.code());
        }
        const auto took = m_watch.endRead(m_stop.aborted() || c.currentFileFailed ? 0 : bytes);
        if (stopping())
            break;
        noteRead(offset, bytes, took, size);
        if (c.currentFileFailed)
            break;
        for (const auto& [kind, digest] : m_running)
            digest->add(buffer, static_cast<std::size_t>(bytes));
        c.phase = Phase::AfterBlock;
        m_views.fileProgressBar.setValue(static_cast<double>(c.currentBlock) /
                                         static_cast<double>(c.fullBlocks + 1) * 100);
        m_checkpoint.reached();
        c.currentBlock += 1;
    }
}

void CheckRun::readMapped(const std::string& path, std::int64_t size)
{
    RunContext& c = m_context;
    const std::size_t index = static_cast<std::size_t>(c.currentFile - 1);
    FileRecord* const record =
        index < m_state.lastRun.files.size() ? &m_state.lastRun.files[index] : nullptr;
    c.blockSize = usableBlockSize(m_settings.blockSize);
    const std::int64_t sectorsPerRead = std::max<std::int64_t>(
        1, (std::int64_t{c.blockSize} + MapReader::Sector - 1) / MapReader::Sector);
    m_block.resize(static_cast<std::size_t>(sectorsPerRead * MapReader::Sector));
    m_failedReads.clear();
    std::int64_t digestsAt = 0;

    // In rescue mode the copy is written from these reads: a damaged disc is read once.
    std::unique_ptr<RescueCopy::MappedCopy> copy;
    std::optional<int> copyFailure;
    bool copyStopped = false;
    if (m_state.lastRun.rescueMode) {
        try {
            copy = m_rescue.startMappedCopy(path, size, modifiedTime(), siblingsOf(path));
        } catch (const OperationAbandoned&) {
            copyStopped = true;  // given up for a close: the next look at the stop acts
        } catch (const PlatformError& error) {
            copyFailure = error.code();
        }
    }

    MapReader reader(size, c.blockSize, m_state.lastRun.retries);
    // A later pass reads only what the earlier one could not.
    const bool earlierCopy = copy && copy->earlierMap() != nullptr;
    if (earlierCopy)
        reader.startFrom(*copy->earlierMap());
    const MapReader::ReadAt read = [&](std::int64_t offset, std::int32_t count) {
        c.phase = Phase::ReadingBlock;
        char* const buffer = m_running.empty() && !copy ? nullptr : m_block.data();
        std::optional<int> failure;
        m_watch.startRead(offset);
        try {
            m_files.read(offset, buffer, count);
        } catch (const OperationAbandoned&) {
            failure = 0;
        } catch (const PlatformError& error) {
            failure = error.code();
        }
        const auto took = m_watch.endRead(failure ? 0 : count);
        c.phase = Phase::AfterBlock;
        if (failure) {
            m_failedReads.push_back({offset, count, *failure});
            m_digestsWhole = false;
        } else if (offset == digestsAt) {
            for (const auto& [kind, digest] : m_running)
                digest->add(buffer, static_cast<std::size_t>(count));
            digestsAt += count;
        } else {
            m_digestsWhole = false;
        }
        if (!failure && copy) {
            try {
                copy->write(offset, buffer, count);
            } catch (const OperationAbandoned&) {
                // An abort cancels the run's copies, this one too: it leaves nothing.
                copyStopped = true;
                copy.reset();
            } catch (const PlatformError& error) {
                copyFailure = error.code();
                copy.reset();
            }
        }
        if (record)
            noteReadTime(*record, offset, failure ? 0 : count, took, m_state.lastRun.slowLimit);
        const bool slow = std::chrono::duration<double>(took).count() > m_state.lastRun.slowLimit;
        if (!failure && slow)
            m_watch.mark(offset, count, RunTrace::Mark::Slow);
        m_views.fileProgressBar.setValue(static_cast<double>(offset + count) /
                                         static_cast<double>(size) * 100);
        m_checkpoint.reached();
        // A read given up for a stop is no failure of the file: what it would have read stays
        // untried.
        if (failure && m_stop.requested())
            return MapReader::Outcome::Stopped;
        if (failure)
            return MapReader::Outcome::Bad;
        return slow ? MapReader::Outcome::Slow : MapReader::Outcome::Good;
    };
    reader.run(read, [this] { return stopping(); });
    // Bytes not read by this run are not in its digests.
    if (digestsAt != size)
        m_digestsWhole = false;

    // A file written to meanwhile fails as such: its reads that ended early are no bad sectors,
    // and what was read is of no one version of it, so it is not copied.
    if (!stopping() && noteSizeChange(size)) {
        if (record) {
            record->map.reset();
            if (m_state.lastRun.rescueMode) {
                record->rescue = RescueState::NotCopied;
                record->rescueNote = "the file changed while it was read";
                if (earlierCopy)
                    record->rescueNote += "; the earlier partial copy is kept";
            }
        }
        return;
    }
    RangeMap map = reader.map();
    recordMappedRanges(map);
    c.phase = Phase::AfterBlock;
    // An earlier partial copy keeps what it held, and the bytes this run wrote into it.
    const std::string kept = earlierCopy ? "; the earlier partial copy is kept" : "";
    // As in the default mode, a file whose bytes differ from its list is no good copy: it is not
    // placed (an earlier copy of that name stays as it was).
    bool differs = false;
    // A copy this pass completes without reading all of the file was completed on its earlier
    // map's word: it is read back and held to the disc's lists instead.
    RescueCopy::Digests expected;
    const bool whole = std::all_of(map.ranges.begin(), map.ranges.end(), [](const MappedRange& r) {
        return r.status == RangeStatus::Read;
    });
    if (earlierCopy && copy && whole && !m_digestsWhole)
        for (const ChecksumBook::Expected& e : m_checksums.expectedFor(path))
            expected.emplace_back(e.kind, e.digest);
    if (!stopping() && expected.empty()) {
        verifyFile();
        differs = record && record->verification == Verification::Mismatch;
    }
    if (differs && copy && !copyFailure && !copyStopped) {
        copy.reset();
        if (record) {
            record->rescue = RescueState::NotCopied;
            record->rescueNote = "its content differs from its checksum list" + kept;
        }
    }
    if (copy && !copyFailure && !copyStopped) {
        try {
            const RescueCopy::MappedOutcome outcome =
                m_rescue.finishMappedCopy(*copy, map, expected);
            if (record) {
                record->rescue = outcome.state;
                record->rescueNote = outcome.note;
            }
            // The disc's file stays unverified: only a copy that differs says so, as a mismatch.
            if (!expected.empty() && !stopping())
                verifyFile(outcome.differs ? &outcome.readBack : nullptr);
            if (outcome.stillPartial) {
                m_stillPartial += 1;
                m_recorder.note("退避コピーは以前の不完全なままです: " + path);
            }
        } catch (const OperationAbandoned&) {
            copyStopped = true;
        } catch (const PlatformError& error) {
            copyFailure = error.code();
        }
    }
    if (copyStopped && record) {
        record->rescue = RescueState::NotCopied;
        record->rescueNote = "stopped by an abort" + kept;
    }
    if (copyFailure) {
        // As in the default mode, a copy that fails is a failure of the file.
        m_recorder.record(*copyFailure);
        if (record) {
            record->rescue = RescueState::NotCopied;
            record->rescueNote = "the copy failed (" + std::to_string(*copyFailure) + ")" + kept;
        }
    }
    if (record)
        record->map = std::move(map);
}

bool CheckRun::noteSizeChange(std::int64_t listed)
{
    std::optional<std::int64_t> now;
    try {
        now = m_files.openSize();
    } catch (const OperationAbandoned&) {
    } catch (const PlatformError&) {
        // Untold: the file's reads speak for it.
    }
    if (!now || *now == listed)
        return false;
    m_recorder.recordSizeChange(listed, *now);
    return true;
}

std::optional<std::int64_t> CheckRun::modifiedTime()
{
    try {
        return m_files.modifiedTime();
    } catch (const PlatformError&) {
        return std::nullopt;  // untold: only a map that did not know it either is continued
    }
}

std::string CheckRun::discIdentity()
{
    try {
        return m_files.discIdentity();
    } catch (const PlatformError&) {
        return {};  // untold: the label and the counts tell the disc, as for a mounted one
    }
}

const FoldedNames& CheckRun::siblingsOf(const std::string& path)
{
    // Once a run, when a copy first asks: a lookup per file, not a pass over the listing.
    if (!m_siblingsListed) {
        m_siblings.clear();
        for (const ListedFile& file : m_state.listedFiles)
            m_siblings[folderOf(*file.path)].add(fileNameOf(*file.path));
        // "D:\a\b\" is the entry "b" of "D:\a\".
        for (const std::string& folder : m_state.folderQueue) {
            if (folder.size() <= m_discRoot.size())
                continue;
            const std::string entry = folder.substr(0, folder.size() - 1);
            m_siblings[folderOf(entry)].add(fileNameOf(entry));
        }
        m_siblingsListed = true;
    }
    static const FoldedNames None;
    const auto found = m_siblings.find(folderOf(path));
    return found == m_siblings.end() ? None : found->second;
}

void CheckRun::recordMappedRanges(const RangeMap& map)
{
    for (const MappedRange& range : map.ranges) {
        const std::int64_t end = range.pos + range.size;
        if (range.status == RangeStatus::Untried) {
            m_watch.mark(range.pos, range.size, RunTrace::Mark::Untried);
            continue;
        }
        if (range.status == RangeStatus::Read)
            continue;
        m_watch.mark(range.pos, range.size, RunTrace::Mark::Unreadable);
        // The code of the last failed read within it.
        int code = 0;
        for (const FailedRead& failed : m_failedReads)
            if (failed.offset < end && failed.offset + failed.count > range.pos)
                code = failed.code;
        m_recorder.recordRange(code, range.pos, end - 1);
    }
}

bool CheckRun::stopping()
{
    if (m_stop.aborted())
        return true;
    if (!m_timeUp && m_deadline && m_watch.clock().now() >= *m_deadline)
        m_timeUp = true;
    return m_timeUp;
}

void CheckRun::noteRead(std::int64_t offset, std::int32_t bytes,
                        std::chrono::steady_clock::duration took, std::int64_t size)
{
    RunRecord& record = m_state.lastRun;
    if (const auto index = static_cast<std::size_t>(m_context.currentFile - 1);
        index < record.files.size())
        noteReadTime(record.files[index], offset, bytes, took, record.slowLimit);
    if (m_context.currentFileFailed) {
        m_watch.mark(offset, bytes, RunTrace::Mark::Unreadable);
        m_watch.mark(offset + bytes, size - offset - bytes, RunTrace::Mark::Untried);
    } else if (std::chrono::duration<double>(took).count() > record.slowLimit) {
        m_watch.mark(offset, bytes, RunTrace::Mark::Slow);
    }
}

void CheckRun::gatherChecksums()
{
    if (m_digests == nullptr)
        return;
    m_checksums.start(m_state.listedFiles);
    // The user's list: its names count from the disc's root, wherever the list itself is kept.
    if (const std::string user = m_settings.checksumList.get(); !user.empty()) {
        if (const auto text = m_settings.checksumListText.get())
            feedChecksumList(user, m_discRoot, *text);
        else
            readChecksumList(user, std::nullopt, m_discRoot);
    }
    if (!m_settings.discChecksumLists)
        return;
    for (const ListedFile& file : m_state.listedFiles) {
        if (stopping())
            return;
        if (isChecksumListPath(*file.path))
            readChecksumList(*file.path, file.size, *file.path);
    }
}

void CheckRun::readChecksumList(const std::string& path, std::optional<std::int64_t> size,
                                const std::string& namesFrom)
{
    if (stopping())
        return;
    const auto note = [this](const std::string& line) { m_recorder.note(line); };
    const std::string name = "チェックサムリスト " + path;
    m_views.currentFileLabel.setCaption("チェック中のファイル: " + fileNameOf(path));
    m_watch.startAside(std::make_shared<const std::string>(path));
    constexpr std::int32_t Piece = 64 * 1024;
    std::optional<int> failure;
    bool abandoned = false;
    try {
        if (!size)
            size = m_files.fileSize(path);
        if (*size > ChecksumBook::MaxListBytes) {
            note(name + " が大きすぎるため使用しません");
            return;
        }
        m_files.open(path);
        m_checksums.beginList(path, namesFrom, m_state.lastRun.checksumLists.size());
        m_block.resize(Piece);
        for (std::int64_t at = 0; at < *size && !failure; at += Piece) {
            const auto bytes = static_cast<std::int32_t>(std::min<std::int64_t>(Piece, *size - at));
            m_watch.startRead(at);
            try {
                m_files.read(at, m_block.data(), bytes);
            } catch (const OperationAbandoned&) {
                abandoned = true;  // given up for a stop: the next look at the stop acts on it
            } catch (const PlatformError& error) {
                failure = error.code();
            }
            m_watch.endRead(failure || abandoned ? 0 : bytes);
            if (abandoned)
                break;
            if (!failure)
                m_checksums.add(std::string_view(m_block.data(), static_cast<std::size_t>(bytes)));
            m_views.fileProgressBar.setValue(static_cast<double>(at + bytes) /
                                             static_cast<double>(*size) * 100);
            m_checkpoint.reached();
            if (stopping())
                break;
        }
    } catch (const OperationAbandoned&) {
        abandoned = true;  // given up for a stop: the next look at the stop acts on it
    } catch (const PlatformError& error) {
        failure = error.code();
    }
    m_views.fileProgressBar.setValue(0);
    try {
        m_files.close();
    } catch (const PlatformError&) {
        // Nothing of the list is lost: its bytes were all read, or it is dropped.
    }
    if (failure)
        note(name + " を読み込めません (" + std::to_string(*failure) + ")");
    if (failure || abandoned || stopping())
        m_checksums.dropList();
    else
        m_checksums.endList(m_state.lastRun, note);
}

void CheckRun::feedChecksumList(const std::string& path, const std::string& namesFrom,
                                std::string_view text)
{
    constexpr std::size_t Piece = std::size_t{1} << 20;
    m_checksums.beginList(path, namesFrom, m_state.lastRun.checksumLists.size());
    for (std::size_t at = 0; at < text.size(); at += Piece) {
        if (stopping()) {
            m_checksums.dropList();
            return;
        }
        m_checksums.add(text.substr(at, Piece));
        m_checkpoint.reached();
    }
    m_checksums.endList(m_state.lastRun,
                        [this](const std::string& line) { m_recorder.note(line); });
}

void CheckRun::startDigests(const std::string& path)
{
    m_running.clear();
    m_digestsWhole = true;
    for (const ChecksumBook::Expected& expected : m_checksums.expectedFor(path)) {
        const bool started = std::any_of(m_running.begin(), m_running.end(),
                                         [&](const auto& d) { return d.first == expected.kind; });
        if (!started)
            m_running.emplace_back(expected.kind, m_digests->make(expected.kind));
    }
}

void CheckRun::verifyFile(const RescueCopy::Digests* copied)
{
    m_verified = true;
    const auto index = static_cast<std::size_t>(m_context.currentFile - 1);
    if (index >= m_state.lastRun.files.size())
        return;
    const std::vector<ChecksumBook::Expected>& expectations =
        m_checksums.expectedFor(*m_state.listedFiles[index].path);
    if (expectations.empty())
        return;
    RunRecord& record = m_state.lastRun;
    FileRecord& file = record.files[index];
    const bool readWhole = copied != nullptr || (!m_context.currentFileFailed && m_digestsWhole);
    std::vector<std::pair<DigestKind, std::string>> actual;
    if (copied != nullptr)
        actual = *copied;
    else if (readWhole)
        for (const auto& [kind, digest] : m_running)
            actual.emplace_back(kind, digest->finish());
    m_running.clear();

    const DigestKind* firstMismatch = nullptr;
    for (const ChecksumBook::Expected& expected : expectations) {
        ChecksumListRecord& list = record.checksumLists[expected.list];
        DigestRecord digest{std::string(digestName(expected.kind)), expected.digest, {}, list.path};
        if (readWhole) {
            const auto found = std::find_if(actual.begin(), actual.end(), [&](const auto& a) {
                return a.first == expected.kind;
            });
            digest.actual = found->second;
            if (digest.actual == digest.expected) {
                list.matched += 1;
            } else {
                list.mismatched += 1;
                if (firstMismatch == nullptr)
                    firstMismatch = &expected.kind;
            }
        } else {
            list.notVerifiable += 1;
        }
        file.digests.push_back(std::move(digest));
    }
    if (!readWhole) {
        file.verification = Verification::NotVerifiable;
    } else if (firstMismatch == nullptr) {
        file.verification = Verification::Matches;
    } else {
        file.verification = Verification::Mismatch;
        m_recorder.recordMismatch(std::string(digestName(*firstMismatch)));
    }
}

std::vector<std::string> CheckRun::rootNamesInRescue() const
{
    std::vector<std::string> rootNames;
    for (const ListedFile& file : m_state.listedFiles)
        if (folderOf(*file.path) == m_discRoot)
            rootNames.push_back(fileNameOf(*file.path));
    for (const std::string& folder : m_state.folderQueue) {
        // "D:\NAME\": a folder directly in the root.
        if (folder.size() <= m_discRoot.size() + 1)
            continue;
        std::string name = folder.substr(m_discRoot.size(), folder.size() - m_discRoot.size() - 1);
        if (name.find('\\') == std::string::npos)
            rootNames.push_back(std::move(name));
    }
    return rootNames;
}

void CheckRun::writeRescueFiles()
{
    // Never cancelled by the stop: what the copies came to is written whatever ended them.
    try {
        if (std::optional<std::string> name = m_rescue.writeChecksumList())
            m_state.lastRun.rescueChecksumList = std::move(*name);
    } catch (const OperationAbandoned&) {
        // Given up for a close: the list holds the rows of the copies made so far.
    } catch (const PlatformError& error) {
        m_recorder.note("退避先のチェックサムリストを書き込めません (" +
                        std::to_string(error.code()) + ")");
    }
    try {
        m_rescue.writeRecord();
    } catch (const OperationAbandoned&) {
    } catch (const PlatformError& error) {
        m_recorder.note("退避先フォルダの記録を書き込めません (" + std::to_string(error.code()) +
                        ")");
    }
}

void CheckRun::finish()
{
    m_views.filesBar.setValue(0);
    m_views.bytesBar.setValue(0);
    m_views.fileProgressBar.setValue(0);
    m_views.checkButton.show();
    m_views.abortButton.hide();
    std::string message;
    RunRecord& record = m_state.lastRun;
    if (m_stop.aborted())
        message = "中断しました";
    else if (m_timeUp)
        message = "制限時間に達しました";
    else if (!m_refusal.empty())
        message = m_refusal;
    else if (m_context.errorCount > 0)
        // The files in map mode, whose file can have a row for each of its bad ranges.
        message = std::to_string(record.mapMode ? m_context.failedFiles : m_context.errorCount) +
                  "個のファイルにエラーがあります";
    else if (m_stillPartial > 0)
        message =
            std::to_string(m_stillPartial) + "個のファイルの退避コピーが以前の不完全なままです";
    else
        message = "正常に終了しました";
    // The window's message keeps to the files read; the record says all that was missed.
    const auto otherThanSkipped = [](const OtherError& error) {
        return error.skippedEntry.empty();
    };
    if (m_stop.aborted())
        record.end = RunEnd::Aborted;
    else if (m_timeUp)
        record.end = RunEnd::TimeLimit;
    else if (record.limit != ListingLimit::None)
        record.end = RunEnd::LimitReached;
    else if (m_context.errorCount > 0)
        record.end = RunEnd::Errors;
    else if (std::any_of(record.otherErrors.begin(), record.otherErrors.end(), otherThanSkipped))
        record.end = RunEnd::OtherErrors;
    else if (!record.otherErrors.empty())
        record.end = RunEnd::SkippedEntries;
    else
        record.end = RunEnd::Normal;
    record.ended = std::chrono::system_clock::now();
    m_messages.show(message, m_settings.appTitle);
}

void CheckRun::cancel()
{
    m_state.lastRun.end = RunEnd::Cancelled;
    m_state.lastRun.ended = std::chrono::system_clock::now();
}

void CheckRun::endInPlace()
{
    if (m_stop.closing()) {
        cancel();
        return;
    }
    // The run's thread stays in the read: the report says which, since what it was to read is
    // neither checked nor copied, and the rescue folder stands as after the file before.
    if (const std::optional<ReadWatch::HeldRead> held = m_watch.heldRead(); held && held->path)
        m_recorder.note("読み取りが戻らないまま中断しました: " + *held->path + " (" +
                        withThousandsSeparators(held->offset) + " バイト目)");
    // As the end of the file's turn and of the run after an abort.
    m_views.fileProgressBar.setValue(0);
    finish();
}

}  // namespace velloran

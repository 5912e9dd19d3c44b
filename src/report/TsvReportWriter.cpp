/*
 * Writes the TSV report. It starts with a block of name and value rows, followed by sections
 * separated by blank lines, each with its own heading row. Tsv gathers the text row by row, and
 * every field passes through tsvCell on the way. The files, errors and other-errors sections
 * always appear. The checksum, map, placement and timing sections appear only when the run has
 * what they show. When the header has an extentsOf function (placing), the file, error and range
 * tables gain a First sector column filled from sectorOfByte.
 */
#include "report/TsvReportWriter.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "report/ReportText.h"

namespace velloran {
namespace {

class Tsv {
public:
    // Only ByteOrder writes the UTF-8 byte-order mark; writeReport asks for it only when the
    // report goes to a file.
    explicit Tsv(TsvReportWriter::Mark mark)
    {
        if (mark == TsvReportWriter::Mark::ByteOrder)
            m_text = "\xEF\xBB\xBF";
    }
    // The initializer-list form copies into a vector so both forms share one writing path.
    void row(std::initializer_list<std::string> fields) { row(std::vector<std::string>(fields)); }
    void row(const std::vector<std::string>& fields)
    {
        bool first = true;
        for (const std::string& field : fields) {
            if (!first)
                m_text += '\t';
            // Every field passes through tsvCell, so a tab or newline inside a value becomes %09
            // or %0A and cannot break the table's rows or columns.
            m_text += tsvCell(field);
            first = false;
        }
        m_text += '\n';
    }
    void blank() { m_text += '\n'; }
    // Moves the text out, leaving Tsv without it, so call this once, at the end.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

std::string number(std::int64_t value) { return std::to_string(value); }

std::string rangeByte(const RecordedFailure& failure, std::int64_t value)
{
    // Byte cells are filled only for a read error; for any other kind they are empty.
    return failure.kind == FileResult::ReadError ? number(value) : std::string();
}

// Where a file lies on the disc; nothing where that is not known.
std::vector<SectorRun> extentsOf(const ReportHeader& header, const std::string& path)
{
    // Unlike the JSON writer, "not known" is an empty vector here. When placing is false the
    // result is never used for a cell.
    return header.extentsOf ? header.extentsOf(path) : std::vector<SectorRun>{};
}

// A table's heading, with the column of the sectors where the report places files on the disc.
std::vector<std::string> heading(std::vector<std::string> row, bool placing)
{
    // Heading and rows must be built with the same placing flag, or the First sector column will
    // not line up.
    if (placing)
        row.emplace_back("First sector");
    return row;
}

// A row, and after it the sector of the disc holding byte `offset` of the file in `extents`
// where the report places files on the disc; "" in that column when the byte is none.
std::vector<std::string> placed(std::vector<std::string> row, bool placing,
                                const std::vector<SectorRun>& extents, std::int64_t offset)
{
    if (placing)
        row.push_back(offset < 0 ? std::string() : number(sectorOfByte(extents, offset)));
    return row;
}

}  // namespace

std::string TsvReportWriter::write(const RunRecord& run, const ReportHeader& header, Mark mark)
{
    Tsv tsv(mark);
    const ReportCounts counts = countsOf(run);
    tsv.row({"program", header.program});
    tsv.row({"version", header.version});
    tsv.row({"drive", run.discRoot});
    tsv.row({"label", run.discLabel});
    tsv.row({"mount point", header.mountPoint});
    tsv.row({"device", header.device});
    if (!header.readThrough.empty())
        tsv.row({"read through", header.readThrough});
    if (header.volumeSectors >= 0)
        tsv.row({"volume sectors", number(header.volumeSectors)});
    // Placing depends only on the header having an extentsOf function, not on what it returns for
    // any path.
    const bool placing = static_cast<bool>(header.extentsOf);
    tsv.row({"block size", number(run.blockSize)});
    tsv.row({"rescue mode", run.rescueMode ? "on" : "off"});
    if (run.mapMode) {
        tsv.row({"map mode", "on"});
        tsv.row({"retries", number(run.retries)});
    }
    tsv.row({"rescue folder", run.rescueMode ? run.rescueFolder : std::string()});
    tsv.row({"rescue checksum list", run.rescueChecksumList});
    tsv.row({"started", reportTime(run.started)});
    tsv.row({"ended", reportTime(run.ended)});
    tsv.row({"end", endName(run.end, ' ')});
    tsv.row({"limit", limitName(run.limit)});
    tsv.row({"first not listed", run.firstNotListed});
    tsv.row({"files listed", number(counts.filesListed)});
    tsv.row({"bytes listed", number(counts.bytesListed)});
    tsv.row({"files checked", number(counts.filesChecked)});
    tsv.row({"bytes checked", number(counts.bytesChecked)});
    tsv.row({"files ok", number(counts.filesOk)});
    tsv.row({"errors", number(counts.errors)});
    tsv.row({"other errors", number(counts.otherErrors)});
    tsv.row({"skipped entries", number(counts.skippedEntries)});

    tsv.blank();
    tsv.row(heading({"No", "File", "Size", "Result", "Code", "First byte", "Last byte", "Message"},
                    placing));
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileRecord& file = run.files[i];
        const std::string& path = pathOf(file);
        const std::vector<SectorRun> extents = extentsOf(header, path);
        // A file with no failure gets four empty cells, so the Message and First sector columns
        // still line up.
        if (file.firstFailure < 0) {
            tsv.row(placed({number(static_cast<std::int64_t>(i + 1)), path, number(file.file.size),
                            resultName(run.resultOf(file), ' '), "", "", "", ""},
                           placing, extents, -1));
            continue;
        }
        // firstFailure indexes run.failures; only the file's first failure appears in this table,
        // and the errors table below lists them all.
        const RecordedFailure& failure = run.failures[static_cast<std::size_t>(file.firstFailure)];
        tsv.row(placed({number(static_cast<std::int64_t>(i + 1)), path, number(file.file.size),
                        resultName(failure.kind, ' '), number(failure.code),
                        rangeByte(failure, failure.firstByte), rangeByte(failure, failure.lastByte),
                        failure.message},
                       placing, extents,
                       failure.kind == FileResult::ReadError ? failure.firstByte : -1));
    }

    tsv.blank();
    tsv.row(heading(
        {"Error No", "File No", "File", "Result", "Code", "First byte", "Last byte", "Message"},
        placing));
    for (const RecordedFailure& failure : run.failures) {
        // fileNumber is 1-based. For 0 the cast wraps to a huge index, so the fileNumber >= 1 test
        // is what rules it out. An unnamed failure gets empty File No and File cells.
        const auto index = static_cast<std::size_t>(failure.fileNumber - 1);
        const bool named = failure.fileNumber >= 1 && index < run.files.size();
        const std::string path =
            named && run.files[index].file.path ? *run.files[index].file.path : std::string();
        // The sector is filled only for a read error of a named file; every other row leaves it
        // empty.
        tsv.row(placed({number(failure.number), named ? number(failure.fileNumber) : std::string(),
                        path, resultName(failure.kind, ' '), number(failure.code),
                        rangeByte(failure, failure.firstByte), rangeByte(failure, failure.lastByte),
                        failure.message},
                       placing, named ? extentsOf(header, path) : std::vector<SectorRun>{},
                       named && failure.kind == FileResult::ReadError ? failure.firstByte : -1));
    }

    tsv.blank();
    // The heading is written even when there are no other errors, and this table never has a First
    // sector column.
    tsv.row({"Other errors", "Skipped entry"});
    for (const OtherError& error : run.otherErrors)
        tsv.row({error.line, error.skippedEntry});

    // Only a run that used checksum lists has these two sections.
    if (!run.checksumLists.empty()) {
        tsv.blank();
        tsv.row({"Checksum list", "Entries", "Matched", "Mismatched", "Not verifiable", "Missing"});
        for (const ChecksumListRecord& list : run.checksumLists)
            tsv.row({list.path, number(list.entries), number(list.matched), number(list.mismatched),
                     number(list.notVerifiable), number(list.missing)});
        tsv.blank();
        tsv.row({"File No", "File", "Verification", "Algorithm", "Expected", "Actual", "List"});
        // A file has one row per digest, with its verification repeated on each. Files without
        // digests give no rows.
        for (std::size_t i = 0; i < run.files.size(); ++i)
            for (const DigestRecord& digest : run.files[i].digests)
                tsv.row({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                         verificationName(run.files[i].verification, ' '), digest.algorithm,
                         digest.expected, digest.actual, digest.list});
    }
    // Only a map-mode run has these two sections: each file's state, and what became of each
    // range of it.
    if (run.mapMode) {
        tsv.blank();
        tsv.row({"File No", "File", "Status", "Rescue", "Rescue note"});
        for (std::size_t i = 0; i < run.files.size(); ++i)
            tsv.row({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                     stateName(run.stateOf(run.files[i]), ' '),
                     rescueStateName(run.files[i].rescue, ' '), run.files[i].rescueNote});
        tsv.blank();
        // Each range is placed by its own offset, so the First sector column shows where that
        // range starts on the disc.
        tsv.row(heading({"File No", "File", "Offset", "Length", "Range status"}, placing));
        for (std::size_t i = 0; i < run.files.size(); ++i) {
            const std::vector<SectorRun> extents = extentsOf(header, pathOf(run.files[i]));
            for (const ReportRange& range : reportRanges(run.files[i], ' '))
                tsv.row(placed({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                                number(range.offset), number(range.length), range.status},
                               placing, extents, range.offset));
        }
    }
    // Only a disc read sector by sector has this section: where each file lies on it.
    if (placing) {
        tsv.blank();
        tsv.row({"File No", "File", "First sector", "Sectors"});
        // Fetches the extents again for each file, so this section matches the sectors given in
        // the tables above.
        for (std::size_t i = 0; i < run.files.size(); ++i)
            for (const SectorRun& extent : extentsOf(header, pathOf(run.files[i])))
                tsv.row({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                         number(extent.firstSector), number(extent.sectors)});
        tsv.blank();
        tsv.row({"Unreadable folder", "First sector", "Sectors"});
        for (const auto& [path, sectors] : header.unreadableFolders)
            for (const SectorRun& extent : sectors)
                tsv.row({path, number(extent.firstSector), number(extent.sectors)});
    }
    // Only a run that read something has these two sections.
    const bool timed = std::any_of(run.files.begin(), run.files.end(),
                                   [](const FileRecord& file) { return file.slowestRead; });
    // A file's slowest read is listed only when it was read, and timed tells whether any file was.
    if (timed) {
        tsv.blank();
        tsv.row({"File No", "File", "Slowest read"});
        for (std::size_t i = 0; i < run.files.size(); ++i)
            if (run.files[i].slowestRead)
                tsv.row({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                         secondsText(*run.files[i].slowestRead)});
        tsv.blank();
        tsv.row(
            {"File No", "File", "Slow from byte", "Slow to byte", "Slowest read", "Slow limit"});
        // The run's slow limit is repeated on every row so each row stands on its own.
        for (std::size_t i = 0; i < run.files.size(); ++i)
            for (const SlowRange& range : run.files[i].slowRanges)
                tsv.row({number(static_cast<std::int64_t>(i + 1)), pathOf(run.files[i]),
                         number(range.firstByte), number(range.lastByte),
                         secondsText(range.slowestSeconds), secondsText(run.slowLimit)});
    }
    // The byte-order mark, if any, sits at the very start of the returned text, before the first
    // row.
    return tsv.take();
}

}  // namespace velloran

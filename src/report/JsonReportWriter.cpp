/*
 * Builds the JSON report for a run as one ordered object. It starts with the run's settings and
 * drive facts, then the counts and checksum lists, one entry per listed file, the recorded
 * failures, the other errors and, for a disc read sector by sector, the unreadable folders. Every
 * string taken from the disc or the user passes through text(), so escaping is done before the
 * library quotes it. When the header has an extentsOf function, it is called per file path, and
 * its runs turn byte offsets into disc sectors through sectorOfByte. Members added only under a
 * condition (map mode, rescue mode, digests, timings) leave other runs' reports in their usual
 * shape.
 */
#include "report/JsonReportWriter.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/ReportText.h"

namespace velloran {
namespace {

// Members in the order they are added, so the report reads in the order a person expects.
using Json = nlohmann::ordered_json;

// escapeReportText leaves valid UTF-8 with no control character; the library does the quoting.
Json text(const std::string& value) { return escapeReportText(value); }

// Where on the disc a file lies, when the disc was read sector by sector.
std::optional<std::vector<SectorRun>> extentsOf(const ReportHeader& header, const std::string& path)
{
    // A header for a disc read through its file system has no extentsOf function. Returning
    // nullopt, which differs from an empty vector, tells callers to add no sector members at all.
    if (!header.extentsOf)
        return std::nullopt;
    // An empty vector returned here still counts as known: the file entry then gets an empty
    // extents array, and any sector lookup gives -1.
    return header.extentsOf(path);
}

// The members that say how a failure went; `extents`, when known, place a failed block.
void addFailure(Json& object, const RecordedFailure& failure,
                const std::optional<std::vector<SectorRun>>& extents)
{
    // The '_' separator yields names such as "read_error" and "checksum_mismatch", matching the
    // underscore style of the keys.
    object["result"] = resultName(failure.kind, '_');
    object["code"] = failure.code;
    // Only a read error carries a byte range. Other kinds leave first_byte and last_byte out
    // rather than writing zeros. With extents {{100,2},{500,3}} and firstByte 5000: 5000 is past
    // the first run's 4096 bytes, leaving 904, which falls in the second run, so the sector is
    // 500.
    if (failure.kind == FileResult::ReadError) {
        object["first_byte"] = failure.firstByte;
        object["last_byte"] = failure.lastByte;
        if (extents)
            object["first_sector"] = sectorOfByte(*extents, failure.firstByte);
    }
    // The message goes last, after the codes and byte range it explains, because the object keeps
    // insertion order.
    object["message"] = text(failure.message);
}

}  // namespace

std::string JsonReportWriter::write(const RunRecord& run, const ReportHeader& header)
{
    // The counts are worked out once from the same record the lists below are built from, so the
    // totals agree with the arrays.
    const ReportCounts counts = countsOf(run);
    Json report;
    report["program"] = text(header.program);
    report["version"] = text(header.version);
    report["drive"] = {{"root", text(run.discRoot)},
                       {"label", text(run.discLabel)},
                       {"mount_point", text(header.mountPoint)},
                       {"device", text(header.device)}};
    // An empty readThrough or a negative volumeSectors means unknown, and the member is then left
    // out rather than written as null.
    if (!header.readThrough.empty())
        report["drive"]["read_through"] = header.readThrough;
    if (header.volumeSectors >= 0)
        report["drive"]["volume_sectors"] = header.volumeSectors;
    report["block_size"] = run.blockSize;
    report["slow_limit_seconds"] = roundedSeconds(run.slowLimit);
    report["rescue_mode"] = run.rescueMode;
    // Only a map-mode run has them, as its files' ranges: other reports read as they always did.
    if (run.mapMode) {
        report["map_mode"] = true;
        report["retries"] = run.retries;
    }
    // With rescue mode off the folder is written as "", so a folder setting the run did not use
    // never appears.
    report["rescue_folder"] = text(run.rescueMode ? run.rescueFolder : "");
    // An empty list name becomes JSON null instead of an empty string; first_not_listed below
    // follows the same rule.
    report["rescue_checksum_list"] =
        run.rescueChecksumList.empty() ? Json(nullptr) : text(run.rescueChecksumList);
    report["started"] = reportTime(run.started);
    report["ended"] = reportTime(run.ended);
    report["end"] = endName(run.end, '_');
    report["limit"] = limitName(run.limit);
    report["first_not_listed"] =
        run.firstNotListed.empty() ? Json(nullptr) : text(run.firstNotListed);
    report["counts"] = {
        {"files_listed", counts.filesListed},   {"bytes_listed", counts.bytesListed},
        {"files_checked", counts.filesChecked}, {"bytes_checked", counts.bytesChecked},
        {"files_ok", counts.filesOk},           {"errors", counts.errors},
        {"other_errors", counts.otherErrors},   {"skipped_entries", counts.skippedEntries}};

    // The reference points into the report, so each push_back lands directly in the document. The
    // array is created even when empty so readers always find the member.
    Json& lists = report["checksum_lists"] = Json::array();
    for (const ChecksumListRecord& list : run.checksumLists)
        lists.push_back({{"path", text(list.path)},
                         {"entries", list.entries},
                         {"matched", list.matched},
                         {"mismatched", list.mismatched},
                         {"not_verifiable", list.notVerifiable},
                         {"missing", list.missing}});

    Json& files = report["files"] = Json::array();
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileRecord& file = run.files[i];
        // The number is the file's 1-based position, the same number a failure's fileNumber refers
        // to in the errors array.
        Json entry = {{"number", i + 1}, {"path", text(pathOf(file))}, {"size", file.file.size}};
        // Looked up once per file and reused for the extents array, the failure's first sector and
        // each range's first sector.
        const std::optional<std::vector<SectorRun>> extents = extentsOf(header, pathOf(file));
        if (extents) {
            Json& pieces = entry["extents"] = Json::array();
            for (const SectorRun& extent : *extents)
                pieces.push_back(
                    {{"first_sector", extent.firstSector}, {"sectors", extent.sectors}});
        }
        // firstFailure indexes run.failures and is negative for a file that had none. In that case
        // the result comes from run.resultOf instead of a failure.
        if (file.firstFailure >= 0)
            addFailure(entry, run.failures[static_cast<std::size_t>(file.firstFailure)], extents);
        else
            entry["result"] = resultName(run.resultOf(file), '_');
        if (run.mapMode) {
            entry["status"] = stateName(run.stateOf(file), '_');
            if (run.rescueMode) {
                // A file with no rescue state gets null rather than the empty name rescueStateName
                // gives for None.
                entry["rescue"] = file.rescue == RescueState::None
                                      ? Json(nullptr)
                                      : Json(rescueStateName(file.rescue, '_'));
                entry["rescue_note"] = text(file.rescueNote);
            }
            Json& ranges = entry["ranges"] = Json::array();
            for (const ReportRange& range : reportRanges(file, '_')) {
                Json piece = {
                    {"offset", range.offset}, {"length", range.length}, {"status", range.status}};
                // Each range is placed by its own offset, so a range past the file's extents gets
                // -1.
                if (extents)
                    piece["first_sector"] = sectorOfByte(*extents, range.offset);
                ranges.push_back(std::move(piece));
            }
        }
        // Verification is written only for a file that has digests, together with its digest list.
        // An empty actual digest is written as null.
        if (!file.digests.empty()) {
            entry["verification"] = verificationName(file.verification, '_');
            Json& digests = entry["digests"] = Json::array();
            for (const DigestRecord& digest : file.digests)
                digests.push_back(
                    {{"algorithm", digest.algorithm},
                     {"expected", digest.expected},
                     {"actual", digest.actual.empty() ? Json(nullptr) : Json(digest.actual)},
                     {"list", text(digest.list)}});
        }
        // slowestRead is optional and is set only for a file that was read. The slow ranges are
        // written only alongside it.
        if (file.slowestRead) {
            entry["slowest_read_seconds"] = roundedSeconds(*file.slowestRead);
            Json& slow = entry["slow_ranges"] = Json::array();
            for (const SlowRange& range : file.slowRanges)
                slow.push_back({{"first_byte", range.firstByte},
                                {"last_byte", range.lastByte},
                                {"slowest_read_seconds", roundedSeconds(range.slowestSeconds)}});
        }
        files.push_back(std::move(entry));
    }

    Json& errors = report["errors"] = Json::array();
    for (const RecordedFailure& failure : run.failures) {
        // fileNumber is 1-based. For 0 the cast wraps to a huge index, so the fileNumber >= 1 test
        // is what rules it out. A failure outside the file list gets null file and path and no
        // sector.
        const auto index = static_cast<std::size_t>(failure.fileNumber - 1);
        const bool named = failure.fileNumber >= 1 && index < run.files.size();
        Json entry = {{"number", failure.number},
                      {"file", named ? Json(failure.fileNumber) : Json(nullptr)},
                      {"path", named ? text(pathOf(run.files[index])) : Json(nullptr)}};
        addFailure(entry, failure,
                   named ? extentsOf(header, pathOf(run.files[index])) : std::nullopt);
        errors.push_back(std::move(entry));
    }

    Json& others = report["other_errors"] = Json::array();
    for (const OtherError& error : run.otherErrors) {
        Json entry = {{"message", text(error.line)}};
        if (!error.skippedEntry.empty())
            entry["skipped_entry"] = text(error.skippedEntry);
        others.push_back(std::move(entry));
    }

    // The folders array appears only in a report that places files on the disc, the same condition
    // as the sector members.
    if (header.extentsOf) {
        Json& folders = report["unreadable_folders"] = Json::array();
        for (const auto& [path, sectors] : header.unreadableFolders) {
            Json pieces = Json::array();
            for (const SectorRun& extent : sectors)
                pieces.push_back(
                    {{"first_sector", extent.firstSector}, {"sectors", extent.sectors}});
            folders.push_back({{"path", text(path)}, {"extents", std::move(pieces)}});
        }
    }

    // Indented by two spaces, with a trailing newline so the file ends on a complete line.
    return report.dump(2) + "\n";
}

}  // namespace velloran

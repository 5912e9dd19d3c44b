/*
 * Picks a report format from a --format word or from a report file's name, and hands a run to the
 * matching writer. Names are compared after folding ASCII letters to lower case.
 */
#include "report/ReportFormat.h"

#include <algorithm>
#include <cctype>

#include "report/JsonReportWriter.h"
#include "report/TsvReportWriter.h"

namespace velloran {
namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // Each char is taken as unsigned char so bytes above 0x7F reach std::tolower as non-negative
    // values, as it requires.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::optional<ReportFormat> reportFormatNamed(std::string_view name)
{
    const std::string lower = lowerCase(name);
    if (lower == "tsv")
        return ReportFormat::Tsv;
    if (lower == "json")
        return ReportFormat::Json;
    return std::nullopt;
}

ReportFormat reportFormatForFile(std::string_view fileName)
{
    const std::string lower = lowerCase(fileName);
    const std::string_view json = ".json";
    // For example, "Run.JSON" lowers to "run.json", and its last five characters equal ".json". A
    // name that is exactly ".json" also counts, while a name shorter than five characters never
    // does.
    const bool isJson = lower.size() >= json.size() &&
                        std::string_view(lower).substr(lower.size() - json.size()) == json;
    return isJson ? ReportFormat::Json : ReportFormat::Tsv;
}

std::string writeReport(ReportFormat format, const RunRecord& run, const ReportHeader& header,
                        ReportDestination destination)
{
    if (format == ReportFormat::Json)
        return JsonReportWriter::write(run, header);
    // The destination matters only for TSV: JSON output never gets a byte-order mark, whatever the
    // destination.
    return TsvReportWriter::write(run, header,
                                  destination == ReportDestination::File
                                      ? TsvReportWriter::Mark::ByteOrder
                                      : TsvReportWriter::Mark::None);
}

}  // namespace velloran

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/RunRecord.h"
#include "report/ReportHeader.h"

namespace velloran {

enum class ReportFormat { Tsv, Json };

// "tsv" or "json", as --format names them; nothing for any other word.
std::optional<ReportFormat> reportFormatNamed(std::string_view name);

// By the file name's extension: ".json" (any case) is JSON, anything else TSV.
ReportFormat reportFormatForFile(std::string_view fileName);

// Where a report goes: a TSV file starts with a byte-order mark, standard output does not.
enum class ReportDestination { File, Stream };

std::string writeReport(ReportFormat format, const RunRecord& run, const ReportHeader& header,
                        ReportDestination destination = ReportDestination::File);

}  // namespace velloran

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

std::string writeReport(ReportFormat format, const RunRecord& run, const ReportHeader& header);

}  // namespace velloran

#pragma once

#include <string>

#include "model/RunRecord.h"
#include "report/ReportHeader.h"

namespace velloran {

// The report as one JSON object, always valid UTF-8: every string's value is escaped by
// escapeReportText first (the same reversible "%XX" as the TSV), then written as JSON.
class JsonReportWriter {
public:
    static std::string write(const RunRecord& run, const ReportHeader& header);
};

}  // namespace velloran

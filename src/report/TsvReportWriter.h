#pragma once

#include <string>

#include "model/RunRecord.h"
#include "report/ReportHeader.h"

namespace velloran {

// The report as tab-separated text: UTF-8, a file's with a byte-order mark (spreadsheets on
// Windows then read Japanese names; on standard output it would start the first line of a pipe's
// reader), "\n" line ends, every cell written by tsvCell so that no field holds a
// tab or a line break and none starts a formula. Sections, each after a blank line: the header as
// "key<TAB>value" rows; the files (one row per listed file, its first failure in the result
// columns); the errors (one row per row of the window's error list); the other-errors box's
// entries, each with the entry it left out of the listing, if one.
class TsvReportWriter {
public:
    enum class Mark { ByteOrder, None };
    static std::string write(const RunRecord& run, const ReportHeader& header,
                             Mark mark = Mark::ByteOrder);
};

}  // namespace velloran

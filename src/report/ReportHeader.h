#pragma once

#include <cstdint>
#include <string>

#include "model/RunRecord.h"

namespace velloran {

// What a report says beyond the run itself: the program and where the drive letter led.
struct ReportHeader {
    std::string program = "Velloran";
    std::string version;
    std::string mountPoint;  // what the drive letter mapped to; "" when unknown
    std::string device;
};

struct ReportCounts {
    std::int64_t filesListed = 0;
    std::int64_t bytesListed = 0;
    std::int64_t filesChecked = 0;
    std::int64_t bytesChecked = 0;
    std::int64_t filesOk = 0;
    std::int64_t errors = 0;
    std::int64_t otherErrors = 0;
    std::int64_t skippedEntries = 0;  // of the other errors, those that left out one entry
};

inline ReportCounts countsOf(const RunRecord& run)
{
    ReportCounts counts;
    for (const FileRecord& file : run.files) {
        counts.filesListed += 1;
        counts.bytesListed += file.file.size;
        if (file.checked) {
            counts.filesChecked += 1;
            counts.bytesChecked += file.file.size;
        }
        if (run.resultOf(file) == FileResult::Ok)
            counts.filesOk += 1;
    }
    counts.errors = static_cast<std::int64_t>(run.failures.size());
    counts.otherErrors = static_cast<std::int64_t>(run.otherErrors.size());
    for (const OtherError& error : run.otherErrors)
        if (!error.skippedEntry.empty())
            counts.skippedEntries += 1;
    return counts;
}

}  // namespace velloran

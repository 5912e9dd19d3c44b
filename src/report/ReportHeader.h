#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/RunRecord.h"

namespace velloran {

// A piece of a file on the disc: its first sector and how many follow, of 2,048 bytes each.
struct SectorRun {
    std::int64_t firstSector = 0;
    std::int64_t sectors = 0;
};

inline constexpr std::int64_t ReportSectorSize = 2048;

// The sector of the disc that holds byte `offset` of a file lying in `extents`; -1 past them.
inline std::int64_t sectorOfByte(const std::vector<SectorRun>& extents, std::int64_t offset)
{
    for (const SectorRun& extent : extents) {
        if (offset < extent.sectors * ReportSectorSize)
            return extent.firstSector + offset / ReportSectorSize;
        offset -= extent.sectors * ReportSectorSize;
    }
    return -1;
}

// What a report says beyond the run itself: the program and where the drive letter led.
struct ReportHeader {
    std::string program = "Velloran";
    std::string version;
    std::string mountPoint;  // what the drive letter mapped to; "" when unknown
    std::string device;
    // How the disc was read: "device", "image" or "file system"; "" where that is not told.
    std::string readThrough;
    // A disc read sector by sector: the volume's size in sectors, and where on the disc each
    // file (by its drive path) lies. -1 and none for a disc read through its file system.
    std::int64_t volumeSectors = -1;
    std::function<std::vector<SectorRun>(const std::string& path)> extentsOf;
    // Of such a disc, the folders whose directory could not be read (drive paths ending in
    // "\"), each with its directory's sectors: where the other error of each lies.
    std::vector<std::pair<std::string, std::vector<SectorRun>>> unreadableFolders;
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

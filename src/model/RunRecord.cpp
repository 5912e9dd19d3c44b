/*
 * Derives the state shown for a file from its recorded result and, in map mode, from the statuses
 * of its ranges.
 */
#include "model/RunRecord.h"

#include <algorithm>

namespace velloran {

FileState RunRecord::stateOf(const FileRecord& file) const
{
    const FileResult result = resultOf(file);
    // A size change fails the file even when its whole map reads as read.
    if (result == FileResult::SizeChanged)
        return FileState::Failed;
    // Without a map, the result alone decides the state.
    if (!file.map) {
        if (result == FileResult::NotReached)
            return FileState::NotReached;
        if (result == FileResult::ChecksumMismatch)
            return FileState::Mismatch;
        return result == FileResult::Ok ? FileState::Ok : FileState::Failed;
    }
    const auto& ranges = file.map->ranges;
    const auto read = [](const MappedRange& r) { return r.status == RangeStatus::Read; };
    // This also holds for a map with no ranges.
    if (std::all_of(ranges.begin(), ranges.end(), read))
        return result == FileResult::ChecksumMismatch ? FileState::Mismatch : FileState::Ok;
    // Some of the file read, some not: a partial copy.
    if (std::any_of(ranges.begin(), ranges.end(), read))
        return FileState::Partial;
    // Nothing of it read: lost if a read failed, else its reading was stopped before it began.
    const bool tried = std::any_of(ranges.begin(), ranges.end(), [](const MappedRange& r) {
        return r.status != RangeStatus::Untried;
    });
    return tried ? FileState::Failed : FileState::NotReached;
}

}  // namespace velloran

#include "dialogs/RescueFolderRule.h"

#include <algorithm>
#include <vector>

#include "model/RescueRecord.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {

// Whether the files at the folder's top are exactly what earlier rescues left there, by the
// record they left beside them. Which disc it was is the run's to check, once the disc is known.
bool holdsOnlyAnEarlierRescue(DriveCatalogue& files, const std::string& folder,
                              const std::vector<std::string>& names)
{
    const std::string top = folder.back() == '\\' ? folder : folder + '\\';
    for (int n = 0; n < MaxOwnNameTries; ++n) {
        const std::string name = ownFileName(RescueRecordBase, n);
        if (std::find(names.begin(), names.end(), name) == names.end())
            continue;
        try {
            const std::optional<std::string> text =
                files.readSmallFile(top + name, MaxRescueRecordBytes);
            const std::optional<RescueRecord> record =
                text ? parseRescueRecord(*text) : std::nullopt;
            if (record)
                return onlyEarlierRescue(names, *record);
        } catch (const PlatformError&) {
            // Unreadable: no record of ours.
        }
    }
    return false;
}

}  // namespace

RescueFolderCheck checkRescueFolder(DriveCatalogue& files, const std::string& folder)
{
    RescueFolderCheck check;
    if (folder.empty()) {
        check.refusal = "退避先フォルダを指定してください";
        return check;
    }
    std::vector<std::string> names;
    bool opened = false;
    bool earlierRescue = false;
    try {
        check.identity = files.folderIdentity(folder);
        names = files.filesInFolder(folder);
        earlierRescue = !names.empty() && holdsOnlyAnEarlierRescue(files, folder, names);
        opened = files.folderIdentity(folder) == check.identity;
    } catch (const PlatformError&) {
        // Not opened: the same message as a folder that is gone.
    }
    if (!opened)
        check.refusal = "退避先フォルダを開けません";
    else if (!names.empty() && !earlierRescue)
        check.refusal = "空のフォルダを指定してください";
    return check;
}

}  // namespace velloran

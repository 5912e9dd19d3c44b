#include "dialogs/RescueFolderRule.h"

#include <algorithm>
#include <vector>

#include "model/RescueRecord.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {

// The files at the folder's top that are not what earlier rescues left there, by the record they
// left beside them: all of them without a record. Which disc it was is the run's to check, once
// the disc is known.
std::vector<std::string> notOfAnEarlierRescue(DriveCatalogue& files, const std::string& folder,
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
            if (record) {
                std::vector<std::string> strangers;
                for (const std::string& file : names)
                    if (!onlyEarlierRescue({file}, *record))
                        strangers.push_back(file);
                return strangers;
            }
        } catch (const PlatformError&) {
            // Unreadable: no record of ours.
        }
    }
    return names;
}

}  // namespace

RescueFolderCheck checkRescueFolder(DriveCatalogue& files, const std::string& folder)
{
    RescueFolderCheck check;
    if (folder.empty()) {
        check.refusal = "退避先フォルダを指定してください";
        return check;
    }
    bool opened = false;
    try {
        check.identity = files.folderIdentity(folder);
        const std::vector<std::string> names = files.filesInFolder(folder);
        if (!names.empty())
            check.strangers = notOfAnEarlierRescue(files, folder, names);
        opened = files.folderIdentity(folder) == check.identity;
    } catch (const PlatformError&) {
        // Not opened: the same message as a folder that is gone.
    }
    if (!opened) {
        check.refusal = "退避先フォルダを開けません";
        check.strangers.clear();
    } else if (!check.strangers.empty()) {
        check.refusal = "空のフォルダを指定してください";
        std::sort(check.strangers.begin(), check.strangers.end());
    }
    return check;
}

}  // namespace velloran

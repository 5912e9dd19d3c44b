#include "dialogs/RescueFolderRule.h"

#include "platform/PlatformError.h"

namespace velloran {

RescueFolderCheck checkRescueFolder(DriveCatalogue& files, const std::string& folder)
{
    RescueFolderCheck check;
    if (folder.empty()) {
        check.refusal = "退避先フォルダを指定してください";
        return check;
    }
    std::int64_t count = 0;
    bool opened = false;
    try {
        check.identity = files.folderIdentity(folder);
        count = files.filesInFolder(folder);
        opened = files.folderIdentity(folder) == check.identity;
    } catch (const PlatformError&) {
        // Not opened: the same message as a folder that is gone.
    }
    if (!opened)
        check.refusal = "退避先フォルダを開けません";
    else if (count != 0)
        check.refusal = "空のフォルダを指定してください";
    return check;
}

}  // namespace velloran

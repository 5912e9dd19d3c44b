#include "dialogs/RescueFolderRule.h"

#include "platform/PlatformError.h"

namespace velloran {

std::optional<std::string> rescueFolderRefusal(FileServices& files, const std::string& folder)
{
    if (folder.empty())
        return "退避先フォルダを指定してください";
    std::int64_t count = 0;
    try {
        count = files.filesInFolder(folder);
    } catch (const PlatformError&) {
        return "退避先フォルダを開けません";
    }
    if (count != 0)
        return "空のフォルダを指定してください";
    return std::nullopt;
}

}  // namespace velloran

#include "check/RescueCopy.h"

#include "model/TextHelpers.h"

namespace velloran {

namespace {
// Every listed path begins with the three-character disc root.
std::string relativePath(const std::string& listedPath)
{
    return listedPath.size() > 3 ? listedPath.substr(3) : std::string();
}
}  // namespace

RescueCopy::RescueCopy(const Settings& settings, FileServices& files)
    : m_settings(settings), m_files(files)
{}

bool RescueCopy::active() const
{
    // Without a base folder the mirrored paths would land elsewhere: no rescue then.
    return m_settings.rescueMode && !m_settings.rescueFolder.empty();
}

void RescueCopy::mirrorFolder(const std::string& subfolderPath)
{
    if (!active())
        return;
    m_files.createFolder(m_settings.rescueFolder + relativePath(subfolderPath));
}

void RescueCopy::copyCheckedFile(const std::string& filePath)
{
    if (!active())
        return;
    const std::string full = m_settings.rescueFolder + relativePath(filePath);
    m_files.copyFile(filePath, folderOf(full), true);
}

}  // namespace velloran

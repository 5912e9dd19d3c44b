#include "check/RescueCopy.h"

#include "model/TextHelpers.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {
// Every listed path begins with the three-character disc root.
std::string relativePath(const std::string& listedPath)
{
    return listedPath.size() > 3 ? listedPath.substr(3) : std::string();
}
}  // namespace

RescueCopy::RescueCopy(const Settings& settings, RescueTarget& files)
    : m_settings(settings), m_files(files)
{}

bool RescueCopy::active() const
{
    // Without a base folder the mirrored paths would land elsewhere: no rescue then.
    return m_settings.rescueMode && !m_settings.rescueFolder.get().empty();
}

void RescueCopy::beginRun()
{
    if (!active())
        return;
    try {
        ensureOpen();
    } catch (const PlatformError&) {
        // Remembered: each rescue step of the run fails with it.
    }
}

void RescueCopy::endRun() noexcept
{
    if (!m_opened)
        return;
    const bool wasOpen = m_opened->failure == 0;
    m_opened.reset();
    if (!wasOpen)
        return;
    try {
        m_files.closeRescueFolder();
    } catch (...) {
        // The run is over, whatever ended it; a handle that will not close is no failure of it.
    }
}

const std::string& RescueCopy::ensureOpen()
{
    const std::string folder = m_settings.rescueFolder;
    const FolderIdentity identity = m_settings.rescueIdentity;
    if (!m_opened || m_opened->folder != folder || !(m_opened->identity == identity)) {
        endRun();
        m_opened = Opened{folder, identity, 0};
        try {
            m_files.openRescueFolder(folder, identity);
        } catch (const PlatformError& error) {
            m_opened->failure = error.code();
        }
    }
    if (m_opened->failure != 0)
        throw PlatformError(m_opened->failure);
    return m_opened->folder;
}

void RescueCopy::mirrorFolder(const std::string& subfolderPath)
{
    if (!active())
        return;
    m_files.createFolder(ensureOpen() + relativePath(subfolderPath));
}

void RescueCopy::copyCheckedFile(const std::string& filePath)
{
    if (!active())
        return;
    const std::string full = ensureOpen() + relativePath(filePath);
    m_files.copyFile(filePath, folderOf(full), true);
}

}  // namespace velloran

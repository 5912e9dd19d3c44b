#pragma once

#include <string>

#include "model/Settings.h"
#include "platform/FileServices.h"

namespace velloran {

// The two steps of rescue mode. Both read rescueMode and rescueFolder afresh at each use and do
// nothing while rescue mode is off or no rescue folder is set.
class RescueCopy {
public:
    RescueCopy(const Settings& settings, FileServices& files);

    // Creates the mirrored folder of a just-queued subfolder ("D:\a\b\" -> rescueFolder + "a\b\").
    // Throws PlatformError when the folder cannot be created.
    void mirrorFolder(const std::string& subfolderPath);

    // Copies a checked file into its mirrored folder. Throws PlatformError when it fails.
    void copyCheckedFile(const std::string& filePath);

private:
    bool active() const;

    const Settings& m_settings;
    FileServices& m_files;
};

}  // namespace velloran

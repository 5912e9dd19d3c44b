#pragma once

#include <string>

#include "platform/FileServices.h"
#include "shell/Module1.h"

namespace velloran {

// The two steps of rescue mode. Both read RescueMode and RescueFolder afresh at each use and do
// nothing while rescue mode is off or no rescue folder is set.
class RescueCopy {
public:
    RescueCopy(const Module1& settings, FileServices& files);

    // Creates the mirrored folder of a just-queued subfolder ("D:\a\b\" -> RescueFolder + "a\b\").
    // Throws PlatformError when the folder cannot be created.
    void folderStep(const std::string& subfolderPath);

    // Copies a checked file into its mirrored folder. Throws PlatformError when it fails.
    void copyStep(const std::string& filePath);

private:
    bool active() const;

    const Module1& m_settings;
    FileServices& m_files;
};

}  // namespace velloran

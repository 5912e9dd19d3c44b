#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace velloran {

// What accepting `folder` as the rescue folder gives: the message the user is shown when it
// cannot take rescue copies, else the identity a run checks before it writes anything.
struct RescueFolderCheck {
    std::optional<std::string> refusal;
    FolderIdentity identity;
    // With a refusal of a folder that holds files: those that no earlier rescue left there.
    std::vector<std::string> strangers;
};

// Copies replace files of the same name, so only a chosen, empty folder is safe to rescue into,
// or one whose top holds only what earlier rescues left there (their copies and the program's
// own files, by the record they left): a later run fills in and renews such a folder. The identity
// taken on both sides of the count makes sure the folder counted is the one a run will write into.
RescueFolderCheck checkRescueFolder(DriveCatalogue& files, const std::string& folder);

}  // namespace velloran

#pragma once

#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/RescueFolder.h"

namespace velloran {

class LinuxFileServices;

// A rescue target on Linux with a rescue folder of its own (RescueFolder.h), its paths resolved
// by the services that made it, which must outlive it. Used by one thread at a time, but for
// cancelCopy(); other targets and the services' catalogue may run beside it. Destroying it lets
// its rescue folder go.
class LinuxRescueTarget final : public RescueTarget {
public:
    explicit LinuxRescueTarget(LinuxFileServices& services);
    LinuxRescueTarget(const LinuxRescueTarget&) = delete;
    LinuxRescueTarget& operator=(const LinuxRescueTarget&) = delete;

    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override;
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t size, bool overwrite) override;
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) override;
    std::optional<std::string> readFile(const std::string& path, std::size_t limit) override;
    std::optional<EntryKind> entryAt(const std::string& path) override;
    void writeFile(const std::string& path, const std::string& content) override;
    void appendFile(const std::string& path, const std::string& content) override;
    void removeFile(const std::string& path) override;
    void digestFile(const std::string& path, Digest& digest) override;
    void cancelCopy() noexcept override;

private:
    // The names of `folder` beneath the open rescue folder; EBADF when none is open, EXDEV when
    // `folder` is not inside it.
    std::vector<std::string> namesBeneathRescueFolder(const std::string& folder) const;
    // The folder names and the file name of the file `path` inside the open rescue folder.
    std::pair<std::vector<std::string>, std::string>
    splitBeneathRescueFolder(const std::string& path) const;

    LinuxFileServices& m_services;
    RescueFolder m_rescue;
    std::string m_rescuePath;  // the open rescue folder as a drive path, ending with "\"
};

}  // namespace velloran

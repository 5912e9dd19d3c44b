#pragma once

#include <memory>
#include <utility>

#include "platform/FileServices.h"

namespace velloran::bench {

// A run's own rescue target, as the wrapped services made it, under a benchmark layer: forwards
// every call to it; the layers override the few they watch.
class PerRunTarget : public RescueTarget {
public:
    explicit PerRunTarget(std::unique_ptr<RescueTarget> inner) : m_inner(std::move(inner)) {}

    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override
    {
        m_inner->openRescueFolder(folder, accepted);
    }
    void closeRescueFolder() override { m_inner->closeRescueFolder(); }
    void createFolder(const std::string& folder) override { m_inner->createFolder(folder); }
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite) override
    {
        m_inner->copyFile(source, destFolder, overwrite);
    }
    void cancelCopy() noexcept override { m_inner->cancelCopy(); }

protected:
    RescueTarget& inner() { return *m_inner; }

private:
    std::unique_ptr<RescueTarget> m_inner;
};

}  // namespace velloran::bench

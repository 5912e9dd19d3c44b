#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "TestTree.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran::test {
namespace {

using namespace std::chrono_literals;

// A label probe held until released, as a disc the drive cannot read holds blkid.
class HeldProbe {
public:
    std::string probe(const OpticalDrive& drive)
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, 30s, [&] { return m_released; });
        return "LABEL-" + drive.name;
    }
    bool waitEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered; });
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

TEST(CatalogueThread, AStuckLabelHoldsUpNoReadListingOrCatalogueQuestion)
{
    TempDir disc;
    writeFile(disc / "a.txt", "0123456789");
    TempDir save;
    FixedDriveSource source{std::vector<OpticalDrive>{{"disc", disc.path(), "", "test"}}};
    HeldProbe held;
    LinuxFileServices files(source, [&](const OpticalDrive& drive) { return held.probe(drive); });

    auto label = std::async(std::launch::async, [&] { return files.volumeLabel("D:\\"); });
    ASSERT_TRUE(held.waitEntered());
    // Everything else answers while the probe is held; a lock held across it would hang here,
    // so the work runs aside and is given up on rather than waited for forever.
    auto rest = std::async(std::launch::async, [&] {
        files.open("D:\\a.txt");
        std::string bytes(10, '\0');
        files.read(0, bytes.data(), 10);
        files.close();
        const std::size_t listed = files.listFolder("D:\\").entries.size();
        const std::size_t drives = files.drives().size();
        const FolderIdentity identity = files.folderIdentity(files.currentFolder('C'));
        (void)identity;
        return bytes + " " + std::to_string(listed) + " " + std::to_string(drives);
    });
    const bool answered = rest.wait_for(10s) == std::future_status::ready;
    held.release();
    ASSERT_TRUE(answered);
    EXPECT_EQ(rest.get(), "0123456789 1 2");
    EXPECT_EQ(label.get(), "LABEL-disc");
}

}  // namespace
}  // namespace velloran::test

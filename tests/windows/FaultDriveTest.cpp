// The services on a CD-ROM drive served by the fault file system, whose plan the tests write.
// Under Wine, scripts/wine-tests.sh mounts and maps it; elsewhere these tests are skipped.
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestFolders.h"
#include "platform/windows/WideText.h"

namespace velloran {
namespace {

using test::failureOf;

// Each test runs in its own scratch folder under the folder the fault drive serves, and reaches it
// through the drive as m_drive + m_name. The plan file tells that drive which faults to raise.
class FaultDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All three environment values are needed: the drive to read through, the folder behind it
        // to write test files into, and the plan file that steers its faults.
        VELLORAN_SKIP_UNLESS(!m_drive.empty() && !m_source.empty() && !m_plan.empty(),
                             "no fault drive mapped for the tests (scripts/wine-tests.sh)");
        m_folder = std::make_unique<test::ScratchFolder>(m_source);
        // The path relative to the served folder, so that the same file can be written directly
        // and then read back through the faulting drive.
        m_name = m_folder->path().substr(m_source.size());  // "velloran-test-...\"
    }

    void TearDown() override
    {
        // Resetting to an empty plan keeps a fault from one test out of the next; this runs only
        // when a plan file is named.
        if (!m_plan.empty())
            setPlan("");
    }

    // Written aside and renamed, so faultfs never reads half a plan; the counter makes each
    // plan differ from the last in size too.
    void setPlan(const std::string& plan)
    {
        static int counter = 0;
        const std::string text = "# " + std::to_string(++counter) + "\n" + plan;
        // The .new file is written next to the plan, so the replacement below stays inside one
        // folder.
        test::writeFile(m_plan + ".new", text);
        ASSERT_TRUE(::MoveFileExW((L"\\\\?\\" + toWide(m_plan + ".new")).c_str(),
                                  (L"\\\\?\\" + toWide(m_plan)).c_str(),
                                  MOVEFILE_REPLACE_EXISTING));
    }

    // The plan's name for a file of this test's folder.
    std::string planPath(const std::string& name) const
    {
        // Plans name files relative to the served folder with forward slashes, so
        // velloran-test-...\BAD.BIN becomes velloran-test-.../BAD.BIN.
        std::string path = m_name + name;
        for (char& c : path)
            c = c == '\\' ? '/' : c;
        return path;
    }

    SystemDriveSource m_drives;
    WindowsFileServices m_files{m_drives};
    const std::string m_drive = test::environment("VELLORAN_WINE_FAULT_DRIVE");
    const std::string m_source = test::environment("VELLORAN_WINE_FAULT_SOURCE");
    const std::string m_plan = test::environment("VELLORAN_WINE_FAULT_PLAN");
    std::unique_ptr<test::ScratchFolder> m_folder;
    std::string m_name;
};

TEST_F(FaultDrive, AReadErrorSurfacesAsAFailureCodeForItsBlockOnly)
{
    const std::string bytes = test::patternBytes(64 * 1024);
    test::writeFile(*m_folder / "BAD.BIN", bytes);
    // The planned range 20500–20510 lies in 2048-byte block 10, which spans bytes 20480–22527;
    // blocks 0 and 12 lie outside it.
    setPlan("eio " + planPath("BAD.BIN") + " 20500 20510\n");

    m_files.open(m_drive + m_name + "BAD.BIN");
    std::string block(2048, '\0');
    m_files.read(0, block.data(), 2048);
    EXPECT_EQ(block, bytes.substr(0, 2048));
    // failureOf gives the code of the failure the call throws, so a nonzero code here means the
    // read error surfaced.
    const int code = failureOf([&] { m_files.read(10 * 2048, block.data(), 2048); });
    EXPECT_NE(code, 0);
    // Outside Wine only a nonzero code is required, since the exact code is the platform's.
    if (test::underWine()) {
        EXPECT_EQ(code, ERROR_NOT_READY);  // how Wine reports EIO
    }
    // The open file stays usable after the failed read; a later block outside the range still
    // reads correctly.
    m_files.read(12 * 2048, block.data(), 2048);
    EXPECT_EQ(block, bytes.substr(12 * 2048, 2048));
}

TEST_F(FaultDrive, AFailedListingThrowsWithItsCode)
{
    // The folder is listed once with its single entry before the plan is set, so the later failure
    // can only come from the plan.
    test::makeFolder(*m_folder / "DIR");
    test::writeFile(*m_folder / "DIR\\A", "");
    EXPECT_EQ(m_files.listFolder(m_drive + m_name + "DIR\\").entries.size(), 1u);
    setPlan("listerr " + planPath("DIR") + " 5\n");
    EXPECT_NE(failureOf([&] { m_files.listFolder(m_drive + m_name + "DIR\\"); }), 0);
}

TEST_F(FaultDrive, ACopyThatMeetsAReadErrorLeavesNothingAndKeepsTheEarlierCopy)
{
    test::writeFile(*m_folder / "BAD.BIN", test::patternBytes((2 << 20) + 5));
    // The fault sits at byte 1500000 of a 2 MiB + 5 byte file, so the copy fails only after
    // reading the first part.
    setPlan("eio " + planPath("BAD.BIN") + " 1500000 1500000\n");
    const test::ScratchFolder rescue;
    test::writeFile(rescue / "BAD.BIN", "earlier");
    // A copy may only write inside the open rescue folder, which is opened by its identity before
    // any copy.
    m_files.openRescueFolder(rescue.path(), m_files.folderIdentity(rescue.path()));

    const int code = failureOf(
        [&] { m_files.copyFile(m_drive + m_name + "BAD.BIN", rescue.path(), true, nullptr); });
    EXPECT_NE(code, 0);
    if (test::underWine()) {
        EXPECT_EQ(code, ERROR_NOT_READY);
    }
    // The earlier copy keeps its bytes, and the only name left is BAD.BIN: the failed copy left no
    // temporary next to it.
    EXPECT_EQ(test::readFile(rescue / "BAD.BIN"), "earlier");
    EXPECT_EQ(test::namesIn(rescue.path()), std::vector<std::string>{"BAD.BIN"});
}

TEST_F(FaultDrive, ACancelledCopyGivesUpLeavingNothingAndTheNextCopyWorks)
{
    const std::string bytes = test::patternBytes(4 << 20);
    test::writeFile(*m_folder / "SLOW.BIN", bytes);
    // The delay plan keeps the 4 MiB copy running long enough for this thread to cancel it.
    setPlan("delay 100\n");
    const test::ScratchFolder rescue;
    m_files.openRescueFolder(rescue.path(), m_files.folderIdentity(rescue.path()));

    int code = 0;
    // The copy runs on its own thread so that cancelCopy can be called from this one while the
    // copy is still in progress.
    std::thread copy([&] {
        code = failureOf([&] {
            m_files.copyFile(m_drive + m_name + "SLOW.BIN", rescue.path(), false, nullptr);
        });
    });
    // Cancelled once it is under way: its temporary is there.
    for (int i = 0; i < 1000 && test::namesIn(rescue.path()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above makes sure the copy has begun, so the cancel reaches a copy in progress
    // rather than coming before one.
    m_files.cancelCopy();
    copy.join();
    // The cancelled copy fails with ERROR_CANCELLED and removes its temporary, leaving the rescue
    // folder empty.
    EXPECT_EQ(code, ERROR_CANCELLED);
    EXPECT_EQ(test::namesIn(rescue.path()), std::vector<std::string>{});

    // With the plan cleared, the same services copy the file whole: the cancel does not stick to
    // copies begun after it.
    setPlan("");
    m_files.copyFile(m_drive + m_name + "SLOW.BIN", rescue.path(), false, nullptr);
    EXPECT_EQ(test::readFile(rescue / "SLOW.BIN"), bytes);
}

}  // namespace
}  // namespace velloran

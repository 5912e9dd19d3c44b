#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "CheckWindow.h"
#include "support/DiscImage.h"
#include "support/FuseAvailability.h"
#include "support/MountTable.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;
using Message = std::pair<std::string, std::string>;

const Message kEndedNormally{"正常に終了しました", "Velloran"};

// The real drives of this process: the mount table through libmount's monitor, with a sysfs of
// our own so that a fuseiso mount can stand for the disc in an optical drive. Other tests may
// mount images meanwhile; they get letters of their own, which is the point.
class DriveLettersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELLORAN_REQUIRE_FUSE();
        fs::create_directory(m_sys / "sr7");
        takeDiscOut();
    }

    void TearDown() override
    {
        m_window.reset();
        m_discs.clear();
        for (const MountEntry& e : mountsUnder(m_tmp.path()))
            ADD_FAILURE() << "left mounted: " << e.mountPoint << " (" << e.fsType << ")";
    }

    CheckWindow& openWindow()
    {
        m_window = std::make_unique<CheckWindow>(
            std::make_unique<SystemDriveSource>(m_sys.path(), "/proc/self/mountinfo"));
        return *m_window;
    }

    // An image labelled uniquely for this process, holding `files` files named after `name`.
    DiscImage& mount(const std::string& name, int files = 2)
    {
        TreeBuilder tree(m_tmp / ("tree-" + name));
        for (int i = 0; i < files; ++i)
            tree.textFile(name + "-" + std::to_string(i) + ".txt", name);
        auto disc = std::make_unique<DiscImage>(tree.root(), label(name), m_tmp.path());
        DiscImage& mounted = *disc;
        m_discs[name] = std::move(disc);
        return mounted;
    }

    static std::string label(const std::string& name)
    {
        return "DRV_" + name + "_" + std::to_string(::getpid());
    }

    // The drive sr7 now holds `disc`: its device number is the mount's.
    void putInDrive(const DiscImage& disc)
    {
        struct stat st {};
        ASSERT_EQ(::stat(disc.mountPoint().c_str(), &st), 0);
        writeFile(m_sys / "sr7" / "dev",
                  std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + "\n");
    }

    void takeDiscOut() { writeFile(m_sys / "sr7" / "dev", "11:7\n"); }

    // The drive list's entry for the image `name`: its row and letter.
    std::optional<std::pair<int, char>> entryOf(const std::vector<std::string>& list,
                                                const std::string& name) const
    {
        for (std::size_t row = 0; row < list.size(); ++row) {
            if (list[row].substr(3) == label(name))
                return std::pair{static_cast<int>(row), list[row][0]};
        }
        return std::nullopt;
    }

    // The files the last run listed, as (path) in row order.
    std::vector<std::string> listedPaths()
    {
        std::vector<std::string> paths;
        for (const Row& row : m_window->rows("fileList"))
            paths.push_back(row[1]);
        return paths;
    }

    static std::vector<std::string> filesOf(char letter, const std::string& name, int files = 2)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < files; ++i)
            paths.push_back(std::string{letter, ':', '\\'} + name + "-" + std::to_string(i) +
                            ".txt");
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TempDir m_tmp;
    TempDir m_sys;
    std::map<std::string, std::unique_ptr<DiscImage>> m_discs;
    std::unique_ptr<CheckWindow> m_window;
};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(DriveLettersTest, ADiscInsertedOrChangedIsCheckedWithoutARefresh)
{
    CheckWindow& w = openWindow();
    ASSERT_FALSE(w.driveList().empty());
    ASSERT_EQ(w.driveList()[0], "D:\\") << "the empty drive comes first";

    putInDrive(mount("A"));
    w.check();
    EXPECT_EQ(sorted(listedPaths()), filesOf('D', "A"));
    EXPECT_EQ(w.rows("errorList").size(), 0u);
    EXPECT_EQ(w.messages().back(), kEndedNormally);

    m_discs["A"]->unmount();
    putInDrive(mount("B"));
    w.check();
    EXPECT_EQ(sorted(listedPaths()), filesOf('D', "B"));
    EXPECT_EQ(w.rows("checkedList").size(), 2u);

    m_discs["B"]->unmount();
    takeDiscOut();
    w.check();
    EXPECT_TRUE(listedPaths().empty());
    EXPECT_EQ(w.otherErrorsBox().substr(0, 4), std::to_string(ENOMEDIUM) + " ");

    EXPECT_EQ(w.driveList()[0], "D:\\") << "the list changes only at a refresh";
}

TEST_F(DriveLettersTest, ImagesKeepTheirLettersAcrossMountsBetweenAndDuringRuns)
{
    mount("A");
    mount("B", 200);
    CheckWindow& w = openWindow();
    const auto a = entryOf(w.driveList(), "A");
    const auto b = entryOf(w.driveList(), "B");
    ASSERT_TRUE(a && b);
    const char letterB = b->second;

    // Two images, and the first goes away between runs: B's letter still reads B.
    w.selectDrive(b->first);
    w.check();
    EXPECT_EQ(sorted(listedPaths()), filesOf(letterB, "B", 200));
    m_discs["A"]->unmount();
    mount("C");
    w.check();
    EXPECT_EQ(sorted(listedPaths()), filesOf(letterB, "B", 200));
    EXPECT_EQ(w.messages().back(), kEndedNormally);

    // The refresh shows C under a letter of its own, never A's.
    w.click("refreshButton");
    const std::vector<std::string> refreshed = w.driveList();
    EXPECT_FALSE(entryOf(refreshed, "A"));
    ASSERT_TRUE(entryOf(refreshed, "B"));
    EXPECT_EQ(entryOf(refreshed, "B")->second, letterB);
    const auto c = entryOf(refreshed, "C");
    ASSERT_TRUE(c);
    EXPECT_NE(c->second, a->second);
    w.selectDrive(c->first);
    w.check();
    EXPECT_EQ(sorted(listedPaths()), filesOf(c->second, "C"));

    // During a run of B, C goes and D comes: the run reads B to the end.
    w.selectDrive(entryOf(w.driveList(), "B")->first);
    bool changedDuringRun = false;
    QTimer::singleShot(0, [&] {
        changedDuringRun = w.form().isRunning();
        m_discs["C"]->unmount();
        mount("D");
    });
    w.check();
    EXPECT_TRUE(changedDuringRun);
    EXPECT_EQ(sorted(listedPaths()), filesOf(letterB, "B", 200));
    EXPECT_EQ(w.rows("checkedList").size(), 200u);
    EXPECT_EQ(w.rows("errorList").size(), 0u);
    EXPECT_EQ(w.messages().back(), kEndedNormally);

    // The rescue dialog, made anew, lists the drives under the main window's letters.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "rescueDialog")
            top->close();
    }
    QCoreApplication::processEvents();
    w.form().openRescueDialog();
    QComboBox* combo = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "rescueDialog" && top->isVisible())
            combo = top->findChild<QComboBox*>(QStringLiteral("driveCombo"));
    }
    ASSERT_TRUE(combo);
    // The labels come as the discs answer.
    QElapsedTimer waited;
    waited.start();
    while (combo->property("labelsPending").toBool() && !waited.hasExpired(10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<std::string> comboItems;
    for (int i = 0; i < combo->count(); ++i)
        comboItems.push_back(combo->itemText(i).toStdString());

    w.click("refreshButton");
    const std::vector<std::string> last = w.driveList();
    ASSERT_TRUE(entryOf(last, "B") && entryOf(last, "D"));
    EXPECT_EQ(entryOf(last, "B")->second, letterB);
    EXPECT_FALSE(entryOf(last, "C"));
    for (const std::string& name : {std::string("B"), std::string("D")}) {
        const char upper = entryOf(last, name)->second;
        const std::string item =
            std::string{static_cast<char>(upper - 'A' + 'a'), ':'} + " [" + label(name) + "]";
        EXPECT_THAT(comboItems, Contains(item));
    }
    const std::string cItem =
        std::string{static_cast<char>(c->second - 'A' + 'a'), ':'} + " [" + label("C") + "]";
    EXPECT_THAT(comboItems, Not(Contains(cItem)));
}

}  // namespace
}  // namespace velloran::test

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>

#include <unistd.h>

#include "DiscFixture.h"
#include "platform/TemporaryName.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// The same services used on C:, the way the rescue folder is reached.
class FolderOps : public DiscTest {
protected:
    std::string onC(const std::string& relative) const { return onDriveC(disc.path()) + relative; }
    std::vector<std::string> sortedFilesIn(const std::string& folder)
    {
        std::vector<std::string> names = files.filesInFolder(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderOps, FilesInFolderCountsEverythingButSubfolders)
{
    fs::create_directory(onDisc("dest"));
    EXPECT_EQ(sortedFilesIn(onC("dest\\")), std::vector<std::string>{});

    writeFile(onDisc("dest/.hidden"), "h");
    writeFile(onDisc("dest/f.txt"), "f");
    fs::create_directory(onDisc("dest/sub"));
    writeFile(onDisc("dest/sub/deep.txt"), "d");
    fs::create_symlink("sub", onDisc("dest/link-to-sub"));
    makeFifo(onDisc("dest/fifo"));
    const std::vector<std::string> dest{".hidden", "f.txt", "fifo", "link-to-sub"};
    EXPECT_EQ(sortedFilesIn(onC("dest\\")), dest);
    EXPECT_EQ(sortedFilesIn(onC("dest")), dest);

    // A folder holding only a link is not empty.
    fs::create_directory(onDisc("linkonly"));
    fs::create_symlink("/", onDisc("linkonly/root"));
    EXPECT_EQ(sortedFilesIn(onC("linkonly\\")), std::vector<std::string>{"root"});

    // What a killed rescue left is not counted, as a run sweeps it before it writes; a live
    // program's temporary, a look-alike and a link of that name are.
    const pid_t ended = endedProcess();
    fs::create_directory(onDisc("killed"));
    const struct {
        std::function<void()> add;
        std::size_t count;
    } steps[] = {
        {[&] { writeFile(onDisc("killed/" + temporaryName(ended, 1)), "partial"); }, 0},
        {[&] { writeFile(onDisc("killed/" + temporaryName(::getppid(), 1)), "partial"); }, 1},
        {[&] { writeFile(onDisc("killed/.velloran-0" + std::to_string(ended) + "-1.tmp"), "p"); },
         2},
        {[&] { fs::create_symlink("/", onDisc("killed/" + temporaryName(ended, 2))); }, 3},
    };
    for (const auto& step : steps) {
        step.add();
        EXPECT_EQ(files.filesInFolder(onC("killed\\")).size(), step.count);
    }

    EXPECT_EQ(failureCode([&] { files.filesInFolder(onC("missing\\")); }), ENOENT);
    EXPECT_EQ(failureCode([&] { files.filesInFolder(onC("dest\\link-to-sub\\")); }), ENOTDIR);
    EXPECT_EQ(failureCode([&] { files.filesInFolder("E:\\"); }), ENOMEDIUM);
}

// Folders are made only inside the open rescue folder (here save\), by its handle.
TEST_F(FolderOps, CreateFolderMakesExactlyOneFolderInsideTheRescueFolder)
{
    fs::create_directories(onDisc("save/there"));
    fs::create_symlink("there", onDisc("save/link"));
    fs::create_directory(onDisc("other"));
    EXPECT_EQ(failureCode([&] { files.createFolder(onC("save\\new\\")); }), EBADF);
    files.openRescueFolder(onC("save\\"), files.folderIdentity(onC("save\\")));
    const struct {
        std::string folder;
        int code;
    } cases[] = {
        {"save\\new\\", 0},
        {"save\\new\\inner\\", 0},
        {"save\\there\\", EEXIST},
        {"save\\link\\", EEXIST},
        {"save\\link\\inner\\", ELOOP},
        {"save\\missing\\child\\", ENOENT},
        {"save\\new\\..\\x\\", EINVAL},
        {"save\\new\\\\x\\", EINVAL},
        {"save\\", EEXIST},
        {"other\\x\\", EXDEV},
        {"saved\\", EXDEV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureCode([&] { files.createFolder(onC(c.folder)); }), c.code) << c.folder;
    EXPECT_TRUE(fs::is_directory(onDisc("save/new/inner")));
    EXPECT_TRUE(fs::is_symlink(onDisc("save/link")));
    EXPECT_TRUE(fs::is_empty(onDisc("save/there")));
    EXPECT_FALSE(fs::exists(onDisc("save/missing")));
    EXPECT_TRUE(fs::is_empty(onDisc("other")));
    EXPECT_FALSE(fs::exists(onDisc("saved")));

    files.closeRescueFolder();
    EXPECT_EQ(failureCode([&] { files.createFolder(onC("save\\later\\")); }), EBADF);
}

// The folder at OK is the only one a run opens: one swapped for a link or another folder
// afterwards is refused, and nothing is written anywhere.
TEST_F(FolderOps, OpenRescueFolderTakesOnlyTheAcceptedFolder)
{
    fs::create_directory(onDisc("save"));
    fs::create_directory(onDisc("elsewhere"));
    const FolderIdentity accepted = files.folderIdentity(onC("save\\"));
    EXPECT_EQ(files.folderIdentity(onC("save")), accepted);
    fs::rename(onDisc("save"), onDisc("kept"));  // kept, so its inode number is not reused

    fs::create_directory_symlink(onDisc("elsewhere"), onDisc("save"));
    EXPECT_EQ(failureCode([&] { files.openRescueFolder(onC("save\\"), accepted); }), ELOOP);
    EXPECT_EQ(failureCode([&] { files.folderIdentity(onC("save\\")); }), ELOOP);
    fs::remove(onDisc("save"));
    fs::create_directory(onDisc("save"));
    EXPECT_EQ(failureCode([&] { files.openRescueFolder(onC("save\\"), accepted); }), ESTALE);

    EXPECT_EQ(failureCode([&] { files.createFolder(onC("save\\a\\")); }), EBADF);
    EXPECT_EQ(failureCode([&] { files.copyFile("D:\\kept", onC("save\\"), true, nullptr); }),
              EBADF);
    EXPECT_TRUE(fs::is_empty(onDisc("elsewhere")));
    EXPECT_TRUE(fs::is_empty(onDisc("save")));
    EXPECT_TRUE(fs::is_empty(onDisc("kept")));
}

TEST_F(FolderOps, SubfoldersAreTheRealFoldersSorted)
{
    for (const char* name : {"c", "A", "b", ".dot", "x\\y"})
        fs::create_directory(onDisc(name));
    writeFile(onDisc("file.txt"), "f");
    fs::create_symlink("c", onDisc("link-to-c"));
    EXPECT_EQ(files.subfolders("D:\\"), (Names{".dot", "A", "b", "c"}));
    EXPECT_EQ(files.subfolders("D:\\c\\"), Names{});
    EXPECT_EQ(failureCode([&] { files.subfolders("D:\\missing\\"); }), ENOENT);
    EXPECT_EQ(failureCode([&] { files.subfolders("D:\\link-to-c\\"); }), ENOTDIR);
}

TEST_F(FolderOps, CurrentFolderOfEachDrive)
{
    const std::string before = fs::current_path().string();
    fs::create_directory(onDisc("here"));
    ASSERT_EQ(::chdir(onDisc("here").c_str()), 0);
    const std::string current = files.currentFolder('C');
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(current, onC("here\\"));

    EXPECT_EQ(files.currentFolder('D'), "D:\\");
    EXPECT_EQ(failureCode([&] { files.currentFolder('E'); }), ENOMEDIUM);
    EXPECT_EQ(failureCode([&] { files.currentFolder('F'); }), ENODEV);
}

// A source whose drives change between calls, as when a disc is put in; it says so when told.
class ChangingSource : public DriveSource {
public:
    std::vector<OpticalDrive> opticalDrives() override
    {
        ++reads;
        changed = false;
        return drives;
    }
    bool mountsChanged() override { return std::exchange(changed, false); }
    void set(std::vector<OpticalDrive> now)
    {
        drives = std::move(now);
        changed = true;
    }
    std::vector<OpticalDrive> drives;
    bool changed = false;
    int reads = 0;
};

// The names of the files in the root of `letter`, sorted.
Names filesOnDisc(LinuxFileServices& files, char letter)
{
    Names names;
    for (const Listed& entry : sorted(files.listFolder(std::string{letter, ':', '\\'})))
        names.push_back(entry.name);
    return names;
}

TEST(DrivesRefresh, PathsFollowTheMountsAndTheDrivesAreReadOnlyWhenTheyChanged)
{
    TempDir first;
    TempDir second;
    TempDir image;
    writeFile(first / "one.txt", "1");
    writeFile(second / "two.txt", "2");
    writeFile(image / "img.txt", "3");
    ChangingSource source;
    source.drives = {{"sr0", first.path(), "", "udf"}};
    LinuxFileServices files(source);

    EXPECT_EQ(filesOnDisc(files, 'D'), Names{"one.txt"});
    EXPECT_EQ(files.fileSize("D:\\one.txt"), 1);
    EXPECT_EQ(files.volumeLabel("D:\\"), fs::path(first.path()).filename().string());
    EXPECT_EQ(source.reads, 1) << "read once, then only when the mounts changed";

    // Another disc in the same drive, and an image mounted: D: reads the new disc at once; the
    // image gets no letter before the drive list asks for the drives.
    source.set(
        {{"sr0", second.path(), "", "udf"}, {"img", image.path(), "", "iso9660", "m1", true}});
    EXPECT_EQ(filesOnDisc(files, 'D'), Names{"two.txt"});
    EXPECT_EQ(files.volumeLabel("D:\\"), fs::path(second.path()).filename().string());
    EXPECT_EQ(failureCode([&] { files.listFolder("E:\\"); }), ENODEV);
    EXPECT_EQ(source.reads, 2);

    const auto drives = files.drives();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].type, DriveType::Fixed);
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].type, DriveType::Optical);
    EXPECT_EQ(drives[2].letter, 'E');
    EXPECT_EQ(drives[2].type, DriveType::Optical);
    EXPECT_EQ(filesOnDisc(files, 'E'), Names{"img.txt"});

    // The disc taken out: no medium, at once.
    source.set({{"sr0", "", "", ""}, {"img", image.path(), "", "iso9660", "m1", true}});
    EXPECT_EQ(failureCode([&] { files.listFolder("D:\\"); }), ENOMEDIUM);
    EXPECT_EQ(failureCode([&] { files.volumeLabel("D:\\"); }), ENOMEDIUM);
    EXPECT_EQ(failureCode([&] { files.currentFolder('D'); }), ENOMEDIUM);
    EXPECT_EQ(filesOnDisc(files, 'E'), Names{"img.txt"});
    EXPECT_EQ(source.reads, 4);
}

}  // namespace
}  // namespace velloran::test

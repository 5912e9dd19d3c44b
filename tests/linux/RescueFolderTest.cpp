#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BindMount.h"
#include "TestTree.h"
#include "platform/FolderInUse.h"
#include "platform/TemporaryName.h"
#include "platform/linux/Fd.h"
#include "platform/linux/RescueFolder.h"
#include "support/FatStick.h"
#include "support/FuseAvailability.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Resolution = RescueFolder::Resolution;

// Every entry beneath `root`, links not followed, as sorted relative paths.
Names treeOf(const fs::path& root)
{
    Names names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        names.push_back(it->path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cancels the copies of `rescue` from another thread, again and again, while it lives.
class Canceller {
public:
    explicit Canceller(RescueFolder& rescue)
        : m_thread([this, &rescue] {
              while (!m_done.load()) {
                  rescue.cancelCopy();
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {}
    ~Canceller()
    {
        m_done = true;
        m_thread.join();
    }
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A rescue folder `save` and, outside it, a folder and a file a link may point to. Each test
// runs once resolving with openat2 and once name by name.
class RescueFolderTest : public ::testing::TestWithParam<Resolution> {
protected:
    void SetUp() override
    {
        fs::create_directory(save);
        fs::create_directory(outsideFolder);
        writeFile(outsideFile, "USER DATA");
        writeFile(source, "rescued bytes");
    }
    void openSave() { rescue.open(save.string(), RescueFolder::identity(save.string())); }
    int copy(const Names& folder, const std::string& name = "f.txt", bool overwrite = true)
    {
        return failureCode([&] {
            struct stat st {};
            const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
            ::fstat(in.get(), &st);
            rescue.copyFile(in.get(), st, folder, name, overwrite, nullptr);
        });
    }
    // The same copy written piece by piece, back to front.
    int piecewise(const Names& folder, const std::string& name = "f.txt", bool overwrite = true)
    {
        return failureCode([&] {
            const std::string bytes = "rescued bytes";
            const auto copy = rescue.startCopy(folder, name, 13, overwrite);
            copy->write(8, bytes.data() + 8, 5);
            copy->write(0, bytes.data(), 8);
            copy->finish();
        });
    }
    int reopen(const Names& folder, const std::string& name = "f.txt")
    {
        return failureCode([&] { rescue.reopenCopy(folder, name, 13)->finish(); });
    }
    int create(const Names& folder)
    {
        return failureCode([&] { rescue.createFolder(folder); });
    }
    void expectOutsideUntouched()
    {
        EXPECT_TRUE(fs::is_empty(outsideFolder));
        EXPECT_EQ(readFile(outsideFile), "USER DATA");
    }

    TempDir top;
    fs::path save = top / "save";
    TempDir outside;
    fs::path outsideFolder = outside / "folder";
    fs::path outsideFile = outside / "file.txt";
    fs::path source = top / "source.txt";
    RescueFolder rescue{GetParam()};
};

// What stands in the way, where, and what each write gets: nothing is followed, nothing appears
// behind a link, and the link stays as it was.
TEST_P(RescueFolderTest, RefusesEveryLinkAndNonFolderInTheWay)
{
    struct Case {
        const char* name;
        const char* obstacle;  // relative to save; made as a link or a plain file
        enum { LinkToFolder, LinkToFile, PlainFile } kind;
        Names createdFolder;
        int createCode;
        Names copyFolder;
        std::string copyName;
        int copyCode;
    };
    const Case cases[] = {
        {"middle folder, link to a folder",
         "a/b",
         Case::LinkToFolder,
         {"a", "b", "c"},
         ELOOP,
         {"a", "b", "c"},
         "f.txt",
         ELOOP},
        {"middle folder, link to a file",
         "a/b",
         Case::LinkToFile,
         {"a", "b", "c"},
         ELOOP,
         {"a", "b", "c"},
         "f.txt",
         ELOOP},
        {"last folder, link to a folder",
         "a/b",
         Case::LinkToFolder,
         {"a", "b"},
         EEXIST,
         {"a", "b"},
         "f.txt",
         ELOOP},
        {"last folder, link to a file",
         "a/b",
         Case::LinkToFile,
         {"a", "b"},
         EEXIST,
         {"a", "b"},
         "f.txt",
         ELOOP},
        {"first folder, link to a folder",
         "a",
         Case::LinkToFolder,
         {"a", "b"},
         ELOOP,
         {"a"},
         "f.txt",
         ELOOP},
        {"a plain file where a folder is needed",
         "a/b",
         Case::PlainFile,
         {"a", "b", "c"},
         ENOTDIR,
         {"a", "b"},
         "f.txt",
         ENOTDIR},
        {"the copy's own name, link to a file",
         "a/f.txt",
         Case::LinkToFile,
         {"a", "f.txt"},
         EEXIST,
         {"a"},
         "f.txt",
         ELOOP},
        {"the copy's own name, link to a folder",
         "a/f.txt",
         Case::LinkToFolder,
         {"a", "f.txt"},
         EEXIST,
         {"a"},
         "f.txt",
         ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(save);
        const fs::path obstacle = save / c.obstacle;
        fs::create_directories(obstacle.parent_path());
        if (c.kind == Case::LinkToFolder)
            fs::create_directory_symlink(outsideFolder, obstacle);
        else if (c.kind == Case::LinkToFile)
            fs::create_symlink(outsideFile, obstacle);
        else
            writeFile(obstacle, "in the way");
        const Names before = treeOf(save);
        openSave();

        EXPECT_EQ(create(c.createdFolder), c.createCode);
        EXPECT_EQ(copy(c.copyFolder, c.copyName), c.copyCode);
        EXPECT_EQ(piecewise(c.copyFolder, c.copyName), c.copyCode);
        EXPECT_EQ(reopen(c.copyFolder, c.copyName), c.copyCode);

        EXPECT_EQ(treeOf(save), before);
        EXPECT_EQ(c.kind == Case::PlainFile, fs::is_regular_file(fs::symlink_status(obstacle)));
        expectOutsideUntouched();
    }
}

TEST_P(RescueFolderTest, TheRescueFolderItselfMustBeTheAcceptedRealFolder)
{
    const FolderIdentity accepted = RescueFolder::identity(save.string());
    // Kept alive, so that a new folder cannot take over its inode number.
    fs::rename(save, top / "accepted");
    struct Case {
        const char* name;
        std::function<void()> swap;
        int code;
    };
    const Case cases[] = {
        {"swapped for a link to a folder",
         [&] { fs::create_directory_symlink(outsideFolder, save); }, ELOOP},
        {"swapped for a link to a file", [&] { fs::create_symlink(outsideFile, save); }, ELOOP},
        {"swapped for another folder", [&] { fs::create_directory(save); }, ESTALE},
        {"swapped for a plain file", [&] { writeFile(save, "x"); }, ENOTDIR},
        {"gone", [] {}, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.swap();
        EXPECT_EQ(failureCode([&] { rescue.open(save.string(), accepted); }), c.code);
        EXPECT_FALSE(rescue.isOpen());
        EXPECT_EQ(create({"a"}), EBADF);
        EXPECT_EQ(copy({}), EBADF);
        expectOutsideUntouched();
        fs::remove_all(save);
    }
    EXPECT_EQ(failureCode([&] { RescueFolder::identity((top / "link").string()); }), ENOENT);
    fs::create_directory_symlink(outsideFolder, top / "link");
    EXPECT_EQ(failureCode([&] { RescueFolder::identity((top / "link").string()); }), ELOOP);
}

// Once open, the handle is the folder: moving it away and putting a link in its place changes
// nothing about where the writes go.
TEST_P(RescueFolderTest, WritesFollowTheHandleNotThePath)
{
    fs::create_directory(save / "a");
    openSave();
    fs::rename(save, top / "moved");
    fs::create_directory_symlink(outsideFolder, save);

    EXPECT_EQ(create({"a", "b"}), 0);
    EXPECT_EQ(copy({"a", "b"}), 0);
    EXPECT_EQ(readFile(top / "moved" / "a" / "b" / "f.txt"), "rescued bytes");
    expectOutsideUntouched();
    fs::remove(save);
}

TEST_P(RescueFolderTest, CopiesReplaceOnlyARegularFileAndKeepNoTemporary)
{
    fs::create_directories(save / "a" / "dir.txt");
    writeFile(save / "a" / "f.txt", "EARLIER");
    openSave();

    EXPECT_EQ(copy({"a"}, "f.txt", false), EEXIST);
    EXPECT_EQ(readFile(save / "a" / "f.txt"), "EARLIER");
    EXPECT_EQ(copy({"a"}), 0);
    EXPECT_EQ(readFile(save / "a" / "f.txt"), "rescued bytes");
    EXPECT_EQ(copy({"a"}, "new.txt", false), 0);
    EXPECT_EQ(copy({"a"}, "dir.txt"), EISDIR);
    EXPECT_EQ(copy({}, "top.txt"), 0);

    EXPECT_EQ(treeOf(save), (Names{"a", "a/dir.txt", "a/f.txt", "a/new.txt", "top.txt"}));
}

TEST_P(RescueFolderTest, NamesFromTheDiscNeverLeaveTheFolder)
{
    openSave();
    for (const Names& names :
         {Names{".."}, Names{"a", ".."}, Names{"."}, Names{""}, Names{"a/b"}, Names{"/etc"}}) {
        SCOPED_TRACE(::testing::PrintToString(names));
        EXPECT_EQ(create(names), EINVAL);
        EXPECT_EQ(copy(names), EINVAL);
        EXPECT_EQ(piecewise(names), EINVAL);
        EXPECT_EQ(reopen(names), EINVAL);
    }
    for (const char* name : {"..", "x/y", ".", ""}) {
        EXPECT_EQ(copy({}, name), EINVAL) << name;
        EXPECT_EQ(piecewise({}, name), EINVAL) << name;
        EXPECT_EQ(reopen({}, name), EINVAL) << name;
    }
    EXPECT_TRUE(fs::is_empty(save));
}

// A temporary of an ended process is swept from the rescue folder itself when it is opened, and
// from a folder the run mirrors when that folder exists already; a folder the run does not
// mirror keeps it, and so does a live process's temporary, a look-alike name, a folder of that
// name, and anything behind a link.
TEST_P(RescueFolderTest, SweepsTheTemporariesOfEndedProcessesOnlyFromTheMirroredFolders)
{
    const pid_t ended = endedProcess();
    const std::string dead = temporaryName(ended, 3);
    const std::string live = temporaryName(::getppid(), 3);
    const std::string zeroed = ".velloran-0" + std::to_string(ended) + "-3.tmp";
    fs::create_directories(save / "a" / "b");
    fs::create_directories(save / "mine");
    for (const fs::path& p :
         {save / dead, save / live, save / ".velloran-x-1.tmp", save / zeroed, save / "a" / dead,
          save / "a" / (dead + ".keep"), save / "a" / "b" / dead, save / "mine" / dead})
        writeFile(p, "partial");
    fs::create_directory(save / temporaryName(ended, 4));  // a folder of that name is not ours
    writeFile(outsideFolder / dead, "not beneath");
    fs::create_directory_symlink(outsideFolder, save / "link");
    Names kept = treeOf(save);
    const auto swept = [&](const std::string& path) { std::erase(kept, path); };

    openSave();
    swept(dead);
    EXPECT_EQ(treeOf(save), kept);

    EXPECT_EQ(create({"a"}), EEXIST);
    swept("a/" + dead);
    EXPECT_EQ(treeOf(save), kept);

    EXPECT_EQ(create({"link"}), EEXIST);
    EXPECT_EQ(create({temporaryName(ended, 4)}), EEXIST);
    EXPECT_EQ(treeOf(save), kept);
    EXPECT_TRUE(fs::exists(outsideFolder / dead));
}

// Another file system mounted inside the rescue folder is neither written into nor swept: its
// mirrored folder and every write through it fail with EXDEV, as a link fails with ELOOP.
TEST_P(RescueFolderTest, AnotherFileSystemMountedInsideIsRefused)
{
    VELLORAN_REQUIRE_FUSE();
    VELLORAN_REQUIRE_PROGRAM("fusefat");
    VELLORAN_REQUIRE_PROGRAM("mkfs.vfat");
    const fs::path stick = save / "stick";
    FatStick mounted(top.path(), stick);
    const std::string dead = temporaryName(endedProcess(), 1);
    writeFile(stick / dead, "partial");
    fs::create_directory(stick / "inner");

    openSave();
    EXPECT_EQ(create({"stick"}), EXDEV);
    EXPECT_EQ(create({"stick", "new"}), EXDEV);
    EXPECT_EQ(create({"stick", "inner", "new"}), EXDEV);
    EXPECT_EQ(copy({"stick"}), EXDEV);
    EXPECT_EQ(copy({"stick", "inner"}), EXDEV);
    EXPECT_EQ(piecewise({"stick"}), EXDEV);

    EXPECT_EQ(treeOf(stick), (Names{dead, "inner"}));
    rescue.close();
    mounted.unmount();
}

// Where files cannot be unnamed (FAT), a copy written piece by piece is under a temporary name of
// this process until it is finished, and a dropped one takes that name with it. (fusefat puts
// writes at offsets in the wrong place, so only names and sizes are compared here.)
TEST_P(RescueFolderTest, WithoutUnnamedFilesAPieceByPieceCopyIsHiddenUntilFinished)
{
    VELLORAN_REQUIRE_FUSE();
    VELLORAN_REQUIRE_PROGRAM("fusefat");
    VELLORAN_REQUIRE_PROGRAM("mkfs.vfat");
    FatStick stick(top.path(), top / "stick");
    const fs::path folder = stick.mountPoint();
    // The FUSE library stands a file removed while its release is still on the way in as
    // ".fuse_hidden...": to the stick it is gone.
    const auto onStick = [&] {
        Names names = treeOf(folder);
        std::erase_if(names, [](const std::string& n) { return n.starts_with(".fuse_hidden"); });
        return names;
    };
    rescue.open(folder.string(), RescueFolder::identity(folder.string()));
    {
        const auto dropped = rescue.startCopy({}, "f.txt", 13, false);
        dropped->write(0, "rescued", 7);
        const Names names = onStick();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(temporaryPid(std::string_view(names[0])), static_cast<long>(::getpid()));
        EXPECT_EQ(fs::file_size(folder / names[0]), 13u);
    }
    EXPECT_TRUE(onStick().empty());

    EXPECT_EQ(piecewise({}), 0);
    EXPECT_EQ(onStick(), Names{"f.txt"});
    EXPECT_EQ(fs::file_size(folder / "f.txt"), 13u);
    rescue.close();
    stick.unmount();
}

// A bind mount of a folder or a file of the same file system, told apart only by its mount, is
// refused and left alone as another file system is.
TEST_P(RescueFolderTest, ABindMountInsideIsRefused)
{
    fs::create_directory(save / "sub");
    TempDir bound;
    const std::string dead = temporaryName(endedProcess(), 1);
    writeFile(bound / dead, "partial");
    const BindMount bind(bound.path(), save / "sub");
    VELLORAN_SKIP_UNLESS_AVAILABLE(bind.unavailable());
    const std::string seen = bind.root().string() + save.string();
    rescue.open(seen, RescueFolder::identity(seen));

    EXPECT_EQ(create({"sub"}), EXDEV);
    EXPECT_EQ(create({"sub", "new"}), EXDEV);
    EXPECT_EQ(copy({"sub"}), EXDEV);
    EXPECT_EQ(piecewise({"sub"}), EXDEV);
    EXPECT_EQ(treeOf(bound.path()), Names{dead});
    rescue.close();

    // A file bound in the place of an earlier partial copy, of its size: a later pass would fill
    // its gaps in.
    writeFile(save / "f.txt", "earlier bytes");
    const fs::path boundFile = bound / "user.txt";
    writeFile(boundFile, "USER'S BYTES!");
    const BindMount fileBind(boundFile, save / "f.txt");
    VELLORAN_SKIP_UNLESS_AVAILABLE(fileBind.unavailable());
    const std::string seenNow = fileBind.root().string() + save.string();
    rescue.open(seenNow, RescueFolder::identity(seenNow));
    EXPECT_EQ(failureCode([&] {
                  const auto copy = rescue.reopenCopy({}, "f.txt", 13);
                  copy->write(0, "RESCUED", 7);
                  copy->finish();
              }),
              EXDEV);
    EXPECT_EQ(readFile(boundFile), "USER'S BYTES!");
    rescue.close();
}

// A cancel from another thread stops the copy in progress: nothing is left, an earlier copy of
// the file stays whole, and the next copy is not affected.
TEST_P(RescueFolderTest, ACancelledCopyLeavesNothingAndDoesNotReachTheNextCopy)
{
    const std::string big(64 * 1024 * 1024, 'x');
    writeFile(source, big);
    writeFile(save / "f.txt", "EARLIER");
    openSave();

    // Cancel again and again until the copy gives up: one cancel might land before it starts.
    int code = 0;
    {
        const Canceller canceller(rescue);
        code = copy({});
    }

    EXPECT_EQ(code, ECANCELED);
    EXPECT_EQ(readFile(save / "f.txt"), "EARLIER");
    EXPECT_EQ(treeOf(save), (Names{"f.txt"}));

    rescue.cancelCopy();  // with no copy in progress: affects no later copy
    EXPECT_EQ(copy({}), 0);
    EXPECT_EQ(fs::file_size(save / "f.txt"), big.size());
    EXPECT_EQ(treeOf(save), (Names{"f.txt"}));
}

// The program's own files beside the copies: read, looked for and replaced only as regular
// files, never through a link, and written whole or not at all.
TEST_P(RescueFolderTest, OwnFilesAreReadAndWrittenOnlyAsRegularFilesInside)
{
    fs::create_directories(save / "a" / "dir");
    writeFile(save / "a" / "list", "EARLIER");
    fs::create_symlink(outsideFile, save / "a" / "link");
    fs::create_symlink(outsideFolder, save / "out");
    ::mkfifo((save / "a" / "pipe").c_str(), 0600);
    openSave();

    EXPECT_EQ(rescue.readFile({"a"}, "list", 100), "EARLIER");
    EXPECT_EQ(rescue.readFile({"a"}, "none", 100), std::nullopt);
    EXPECT_EQ(failureCode([&] { rescue.readFile({"a"}, "list", 6); }), EFBIG);
    EXPECT_EQ(failureCode([&] { rescue.readFile({"a"}, "link", 100); }), ELOOP);
    EXPECT_NE(failureCode([&] { rescue.readFile({"a"}, "dir", 100); }), 0);
    EXPECT_NE(failureCode([&] { rescue.readFile({"a"}, "pipe", 100); }), 0);
    EXPECT_EQ(failureCode([&] { rescue.readFile({"out"}, "file.txt", 100); }), ELOOP);
    EXPECT_EQ(failureCode([&] { rescue.readFile({}, "..", 100); }), EINVAL);

    EXPECT_EQ(rescue.entryAt({"a"}, "list"), EntryKind::File);
    EXPECT_EQ(rescue.entryAt({"a"}, "dir"), EntryKind::Folder);
    EXPECT_EQ(rescue.entryAt({"a"}, "none"), std::nullopt);
    EXPECT_EQ(rescue.entryAt({"a"}, "link"), EntryKind::Unknown);
    EXPECT_EQ(rescue.entryAt({"a"}, "pipe"), EntryKind::Unknown);
    EXPECT_EQ(failureCode([&] { rescue.entryAt({"out"}, "file.txt"); }), ELOOP);

    rescue.writeFile({"a"}, "list", "NEW");
    EXPECT_EQ(readFile(save / "a" / "list"), "NEW");
    rescue.writeFile({}, "top", "TOP");
    EXPECT_EQ(readFile(save / "top"), "TOP");
    EXPECT_EQ(failureCode([&] { rescue.writeFile({"a"}, "link", "X"); }), ELOOP);
    EXPECT_EQ(failureCode([&] { rescue.writeFile({"a"}, "dir", "X"); }), EISDIR);
    EXPECT_EQ(failureCode([&] { rescue.writeFile({"out"}, "file.txt", "X"); }), ELOOP);

    expectOutsideUntouched();
    EXPECT_EQ(treeOf(save), (Names{"a", "a/dir", "a/link", "a/list", "a/pipe", "out", "top"}));
}

// The program's own bookkeeping is never cancelled: a stop cancels the copies, and the record
// and list must still say what they came to.
TEST_P(RescueFolderTest, ACancelNeverStopsTheProgramsOwnFiles)
{
    const std::string big(64 * 1024 * 1024, 'x');
    openSave();
    int written = 0;
    int appended = 0;
    {
        const Canceller canceller(rescue);
        written = failureCode([&] { rescue.writeFile({}, "SHA256SUMS", big); });
        appended = failureCode([&] { rescue.appendFile({}, "SHA256SUMS", "row\n"); });
    }
    EXPECT_EQ(written, 0);
    EXPECT_EQ(appended, 0);
    EXPECT_EQ(fs::file_size(save / "SHA256SUMS"), big.size() + 4);
}

// A row is added in place to a regular file of the folder's own, or makes the file; nothing
// else takes it.
TEST_P(RescueFolderTest, ARowIsAddedOnlyToARegularFileInside)
{
    fs::create_directories(save / "dir");
    writeFile(save / "list", "one\n");
    writeFile(save / "linked", "two\n");
    fs::create_hard_link(save / "linked", outsideFolder / "hard");
    fs::create_symlink(outsideFile, save / "link");
    ::mkfifo((save / "pipe").c_str(), 0600);
    openSave();

    rescue.appendFile({}, "list", "three\n");
    EXPECT_EQ(readFile(save / "list"), "one\nthree\n");
    rescue.appendFile({"dir"}, "new", "four\n");
    EXPECT_EQ(readFile(save / "dir" / "new"), "four\n");
    EXPECT_EQ(failureCode([&] { rescue.appendFile({}, "link", "X"); }), ELOOP);
    EXPECT_EQ(failureCode([&] { rescue.appendFile({}, "linked", "X"); }), EMLINK);
    EXPECT_NE(failureCode([&] { rescue.appendFile({}, "dir", "X"); }), 0);
    EXPECT_NE(failureCode([&] { rescue.appendFile({}, "pipe", "X"); }), 0);
    EXPECT_EQ(readFile(save / "linked"), "two\n");
    EXPECT_EQ(readFile(outsideFile), "USER DATA");
}

// One run at a time: a folder held by one run (of any process: the lock goes with the handle) is
// refused to another until the first lets it go.
TEST_P(RescueFolderTest, AFolderIsHeldByOneRunAtATime)
{
    openSave();
    RescueFolder second{GetParam()};
    const FolderIdentity accepted = RescueFolder::identity(save.string());
    EXPECT_THROW(second.open(save.string(), accepted), FolderInUse);
    EXPECT_FALSE(second.isOpen());

    // Another process, as a second program would be.
    const pid_t child = ::fork();
    if (child == 0) {
        RescueFolder other{GetParam()};
        try {
            other.open(save.string(), accepted);
        } catch (const FolderInUse&) {
            ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 3);

    rescue.close();
    second.open(save.string(), accepted);
    EXPECT_TRUE(second.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, RescueFolderTest,
                         ::testing::Values(Resolution::Beneath, Resolution::NameByName),
                         [](const ::testing::TestParamInfo<Resolution>& info) {
                             return info.param == Resolution::Beneath ? "Beneath" : "NameByName";
                         });

}  // namespace
}  // namespace velloran::test

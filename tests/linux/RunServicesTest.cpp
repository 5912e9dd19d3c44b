#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// The readers and rescue targets a run gets from newDiscReader() and newRescueTarget(): each
// holds its own open file or rescue folder, so a run given up on cannot touch the next one's.
using RunServices = DiscTest;

// How many of this process's file descriptors lead to `path`.
int descriptorsOn(const fs::path& path)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;  // a descriptor closed meanwhile is simply not counted
        if (fs::read_symlink(entry.path(), error) == path)
            ++count;
    }
    return count;
}

// Bytes that say which file they come from and where: "A0000000A0000008...".
std::string contentOf(char file, std::size_t size)
{
    std::string bytes;
    for (std::size_t at = 0; bytes.size() < size; at += 8) {
        const std::string offset = std::to_string(at);
        bytes += file + std::string(7 - offset.size(), '0') + offset;
    }
    bytes.resize(size);
    return bytes;
}

// Every entry beneath `root` as sorted relative paths.
Names treeOf(const fs::path& root)
{
    Names names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RunServices, EachReaderReadsItsOwnOpenFile)
{
    for (const char file : {'A', 'B', 'C'})
        writeFile(onDisc(std::string(1, file) + ".bin"), contentOf(file, 8192));
    const std::unique_ptr<DiscReader> first = files.newDiscReader();
    const std::unique_ptr<DiscReader> second = files.newDiscReader();
    first->open("D:\\A.bin");
    second->open("D:\\B.bin");
    files.open("D:\\C.bin");  // the services' own reader is a third

    struct Step {
        const char* reader;
        DiscReader* target;
        char file;  // whose bytes it reads; 0: it has none open
        std::int64_t offset;
        std::int32_t count;
    };
    DiscReader& own = files;
    const Step steps[] = {
        {"first", first.get(), 'A', 0, 24},
        {"second", second.get(), 'B', 0, 24},
        {"own", &own, 'C', 0, 24},
        {"first", first.get(), 'A', 4096, 64},
        {"second", second.get(), 'B', 100, 7},
        {"own", &own, 'C', 8000, 192},
    };
    const auto check = [](const Step& step) {
        SCOPED_TRACE(std::string(step.reader) + " at " + std::to_string(step.offset));
        std::string bytes(static_cast<std::size_t>(step.count), '\0');
        const int code =
            failureCode([&] { step.target->read(step.offset, bytes.data(), step.count); });
        if (step.file == 0) {
            EXPECT_EQ(code, EBADF);
            return;
        }
        ASSERT_EQ(code, 0);
        EXPECT_EQ(bytes, contentOf(step.file, 8192)
                             .substr(static_cast<std::size_t>(step.offset),
                                     static_cast<std::size_t>(step.count)));
    };
    for (const Step& step : steps)
        check(step);

    // Closing one, as a run given up on does at last, leaves the others' files open.
    first->close();
    check({"first", first.get(), 0, 0, 1});
    check({"second", second.get(), 'B', 8191, 1});
    check({"own", &own, 'C', 1, 3});
    // A reader opening another file, or the services' own doing so, moves no other reader.
    second->open("D:\\A.bin");
    files.open("D:\\B.bin");
    check({"second", second.get(), 'A', 2, 9});
    check({"own", &own, 'B', 2, 9});
    check({"first", first.get(), 0, 0, 1});
}

TEST_F(RunServices, AReaderOrTargetLetsItsFileOrFolderGoWhenDestroyed)
{
    writeFile(onDisc("A.bin"), "bytes");
    // Two folders: one run at a time holds a rescue folder.
    TempDir own;
    TempDir save;
    const std::string ownC = onDriveC(own.path());
    const std::string saveC = onDriveC(save.path());
    files.open("D:\\A.bin");
    files.openRescueFolder(ownC, files.folderIdentity(ownC));
    ASSERT_EQ(descriptorsOn(onDisc("A.bin")), 1);
    ASSERT_EQ(descriptorsOn(own.path()), 1);
    {
        const std::unique_ptr<DiscReader> reader = files.newDiscReader();
        const std::unique_ptr<RescueTarget> target = files.newRescueTarget();
        reader->open("D:\\A.bin");
        target->openRescueFolder(saveC, files.folderIdentity(saveC));
        EXPECT_EQ(descriptorsOn(onDisc("A.bin")), 2);
        EXPECT_EQ(descriptorsOn(save.path()), 1);
    }
    // The services' own are still open and still work; the target's folder is let go.
    EXPECT_EQ(descriptorsOn(onDisc("A.bin")), 1);
    EXPECT_EQ(descriptorsOn(own.path()), 1);
    EXPECT_EQ(descriptorsOn(save.path()), 0);
    std::string bytes(5, '\0');
    files.read(0, bytes.data(), 5);
    EXPECT_EQ(bytes, "bytes");
    files.copyFile("D:\\A.bin", ownC, false, nullptr);
    EXPECT_EQ(readFile(own / "A.bin"), "bytes");
    // Let go, the folder is another run's to take.
    const std::unique_ptr<RescueTarget> next = files.newRescueTarget();
    next->openRescueFolder(saveC, files.folderIdentity(saveC));
}

TEST_F(RunServices, EachRescueTargetWritesOnlyBeneathItsOwnRescueFolder)
{
    writeFile(onDisc("a.txt"), "from the disc");
    TempDir first;
    TempDir second;
    const std::string firstC = onDriveC(first.path());
    const std::string secondC = onDriveC(second.path());
    const std::unique_ptr<RescueTarget> one = files.newRescueTarget();
    const std::unique_ptr<RescueTarget> two = files.newRescueTarget();
    RescueTarget& own = files;  // the services' own, never opened here
    one->openRescueFolder(firstC, files.folderIdentity(firstC));
    two->openRescueFolder(secondC, files.folderIdentity(secondC));

    enum class Op { Copy, Create, Close };
    struct Step {
        const char* target;
        RescueTarget* rescue;
        Op op;
        std::string folder;  // Copy: where a.txt goes; Create: the new folder
        int code;
    };
    const Step steps[] = {
        {"one", one.get(), Op::Copy, firstC, 0},
        {"one", one.get(), Op::Create, firstC + "SUB\\", 0},
        {"one", one.get(), Op::Copy, secondC, EXDEV},
        {"one", one.get(), Op::Create, secondC + "SUB\\", EXDEV},
        {"two", two.get(), Op::Copy, firstC, EXDEV},
        {"two", two.get(), Op::Create, secondC + "OTHER\\", 0},
        {"own", &own, Op::Copy, firstC, EBADF},
        {"own", &own, Op::Create, secondC + "MINE\\", EBADF},
        // The first lets its folder go, as a run given up on does at last; the second writes on.
        {"one", one.get(), Op::Close, "", 0},
        {"one", one.get(), Op::Copy, firstC + "SUB\\", EBADF},
        {"two", two.get(), Op::Copy, secondC + "OTHER\\", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.target) + " " + step.folder);
        EXPECT_EQ(failureCode([&] {
                      switch (step.op) {
                      case Op::Copy:
                          step.rescue->copyFile("D:\\a.txt", step.folder, false, nullptr);
                          break;
                      case Op::Create: step.rescue->createFolder(step.folder); break;
                      case Op::Close: step.rescue->closeRescueFolder(); break;
                      }
                  }),
                  step.code);
    }
    EXPECT_EQ(treeOf(first.path()), (Names{"SUB", "a.txt"}));
    EXPECT_EQ(treeOf(second.path()), (Names{"OTHER", "OTHER/a.txt"}));
    EXPECT_EQ(readFile(second / "OTHER/a.txt"), "from the disc");
}

}  // namespace
}  // namespace velloran::test

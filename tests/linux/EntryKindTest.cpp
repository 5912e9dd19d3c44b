#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "TestTree.h"
#include "platform/linux/EntryKind.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

dirent makeEntry(const char* name, unsigned char type)
{
    dirent entry{};
    entry.d_type = type;
    std::strcpy(entry.d_name, name);
    return entry;
}

class EntryKindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(dir / "file", "f");
        fs::create_directory(dir / "folder");
        fs::create_symlink("file", dir / "link-file");
        fs::create_symlink("folder", dir / "link-folder");
        test::makeFifo(dir / "fifo");
        test::makeSocket(dir / "sock");
        test::writeFile(dir / "back\\slash", "b");
        fs::create_directory(dir / "folder\\too");
        dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
    }
    void TearDown() override { ::close(dirFd); }

    TempDir dir;
    int dirFd = -1;
};

// Some file systems leave d_type unknown; the kind must then come from the entry itself, never
// from what a link points to.
TEST_F(EntryKindTest, SameKindWithOrWithoutTypeInTheEntry)
{
    struct Case {
        const char* name;
        unsigned char type;  // what a file system that fills in d_type reports
        std::optional<EntryKind> expected;
    };
    const Case cases[] = {
        {"file", DT_REG, EntryKind::File},   {"folder", DT_DIR, EntryKind::Folder},
        {"link-file", DT_LNK, std::nullopt}, {"link-folder", DT_LNK, std::nullopt},
        {"fifo", DT_FIFO, std::nullopt},     {"sock", DT_SOCK, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const unsigned char type : {static_cast<unsigned char>(DT_UNKNOWN), c.type}) {
            std::optional<EntryKind> kind = EntryKind::Unknown;
            EXPECT_EQ(entryKind(dirFd, makeEntry(c.name, type), kind), 0) << c.name;
            EXPECT_EQ(kind, c.expected) << c.name << " d_type " << int(type);
        }
    }
}

TEST_F(EntryKindTest, AnEntryThatCannotBeExaminedIsUnknownWithItsFailure)
{
    std::optional<EntryKind> kind;
    EXPECT_EQ(entryKind(dirFd, makeEntry("gone", DT_UNKNOWN), kind), ENOENT);
    EXPECT_EQ(kind, EntryKind::Unknown);

    // A folder descriptor that is no folder makes fstatat fail with something else than ENOENT;
    // such an entry is listed, even with a name that could not be written either.
    const int fileFd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fileFd, 0);
    kind.reset();
    EXPECT_EQ(entryKind(fileFd, makeEntry("file", DT_UNKNOWN), kind), ENOTDIR);
    EXPECT_EQ(kind, EntryKind::Unknown);
    const std::optional<FolderEntry> listed = folderEntry(fileFd, makeEntry("a\\b", DT_UNKNOWN));
    ::close(fileFd);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->name, "a\\b");
    EXPECT_EQ(listed->kind, EntryKind::Unknown);
    EXPECT_EQ(listed->failure, ENOTDIR);
}

// How a listing shows each entry, d_type unknown so that every one is examined.
TEST_F(EntryKindTest, FolderEntryKeepsFilesAndFoldersOnlyAndFailsBadNames)
{
    struct Case {
        const char* name;
        bool listed;
        EntryKind kind = EntryKind::Unknown;
        int failure = 0;
    };
    const Case cases[] = {
        {"file", true, EntryKind::File, 0},
        {"folder", true, EntryKind::Folder, 0},
        {"back\\slash", true, EntryKind::File, EILSEQ},
        {"folder\\too", true, EntryKind::Folder, EILSEQ},
        {"link-file", false},
        {"link-folder", false},
        {"fifo", false},
        {"sock", false},
        {"gone", false},  // vanished since the folder was read
    };
    for (const Case& c : cases) {
        const std::optional<FolderEntry> entry = folderEntry(dirFd, makeEntry(c.name, DT_UNKNOWN));
        ASSERT_EQ(entry.has_value(), c.listed) << c.name;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->kind, c.kind) << c.name;
        EXPECT_EQ(entry->failure, c.failure) << c.name;
    }
}

}  // namespace
}  // namespace velloran

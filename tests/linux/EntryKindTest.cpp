#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "TestTree.h"
#include "platform/linux/EntryKind.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Some file systems leave d_type unknown; the kind must then come from the entry itself, never
// from what a link points to.
TEST(EntryKind, SameKindWithOrWithoutTypeInTheEntry)
{
    TempDir dir;
    test::writeFile(dir / "file", "f");
    fs::create_directory(dir / "folder");
    fs::create_symlink("file", dir / "link-file");
    fs::create_symlink("folder", dir / "link-folder");
    test::makeFifo(dir / "fifo");
    test::makeSocket(dir / "sock");

    struct Case {
        const char* name;
        unsigned char type;  // what a file system that fills in d_type reports
        EntryKind expected;
    };
    const Case cases[] = {
        {"file", DT_REG, EntryKind::File},       {"folder", DT_DIR, EntryKind::Folder},
        {"link-file", DT_LNK, EntryKind::Other}, {"link-folder", DT_LNK, EntryKind::Other},
        {"fifo", DT_FIFO, EntryKind::Other},     {"sock", DT_SOCK, EntryKind::Other},
    };
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    for (const Case& c : cases) {
        for (const unsigned char type : {static_cast<unsigned char>(DT_UNKNOWN), c.type}) {
            dirent entry{};
            entry.d_type = type;
            std::strcpy(entry.d_name, c.name);
            EntryKind kind = EntryKind::File;
            EXPECT_EQ(entryKind(dirFd, entry, kind), 0) << c.name;
            EXPECT_EQ(kind, c.expected) << c.name << " d_type " << int(type);
        }
    }
    dirent gone{};
    gone.d_type = DT_UNKNOWN;
    std::strcpy(gone.d_name, "gone");
    EntryKind kind = EntryKind::Other;
    EXPECT_EQ(entryKind(dirFd, gone, kind), ENOENT);
    ::close(dirFd);
}

}  // namespace
}  // namespace velloran

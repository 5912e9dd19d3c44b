#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DiscFixture.h"
#include "platform/linux/Fd.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t GiB = std::int64_t{1} << 30;

// Copies written piece by piece into a rescue folder reached through C:, open as a run opens it.
class CopyWriterTest : public DiscTest {
protected:
    void SetUp() override { files.openRescueFolder(m_destC, files.folderIdentity(m_destC)); }
    static Names namesIn(const fs::path& folder)
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    Names destNames() const { return namesIn(m_dest.path()); }
    // The bytes of `path` at `offset`, read back from the file system.
    static std::string bytesAt(const fs::path& path, std::int64_t offset, std::size_t count)
    {
        const Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        std::string bytes(count, '?');
        const ssize_t got = ::pread(in.get(), bytes.data(), count, offset);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }
    static void write(CopyWriter& copy, std::int64_t offset, const std::string& bytes)
    {
        copy.write(offset, bytes.data(), bytes.size());
    }

    TempDir m_dest;
    const std::string m_destC = onDriveC(m_dest.path());
};

TEST_F(CopyWriterTest, ANewCopyHoldsWhatWasWrittenAndZerosElsewhere)
{
    const std::int64_t size = 3 * 1024 * 1024 + 17;
    const struct {
        std::int64_t offset;
        std::string bytes;
    } pieces[] = {
        {2048, std::string(2048, 'b')},              // out of order
        {0, std::string(512, 'a')},                  // the first bytes
        {2 * 1024 * 1024, std::string(70000, 'c')},  // past a gap
        {size - 17, std::string(17, 'z')},           // the last partial piece
        {2100, "over"},                              // over earlier bytes
        {size, ""},                                  // nothing, at the very end
    };
    std::string expected(static_cast<std::size_t>(size), '\0');
    const std::unique_ptr<CopyWriter> copy = files.startCopy(m_destC, "data.bin", size, false);
    for (const auto& piece : pieces) {
        write(*copy, piece.offset, piece.bytes);
        std::copy(piece.bytes.begin(), piece.bytes.end(), expected.begin() + piece.offset);
    }
    EXPECT_TRUE(destNames().empty());  // nothing under its name before it is finished

    copy->finish();

    EXPECT_EQ(destNames(), Names{"data.bin"});
    EXPECT_TRUE(readFile(m_dest / "data.bin") == expected);
    struct stat st {};
    ASSERT_EQ(::lstat((m_dest / "data.bin").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// One block written past 4 GiB: the copy has its whole size, that block, and zeros around it,
// none of which were written out.
TEST_F(CopyWriterTest, ACopyOver4GiBIsSparse)
{
    const std::int64_t size = 5 * GiB + 123;
    const std::int64_t at = 4 * GiB + 1000;
    const std::string block(2048, 'x');
    const std::unique_ptr<CopyWriter> copy = files.startCopy(m_destC, "big.iso", size, false);
    write(*copy, at, block);
    write(*copy, size - 3, "end");
    copy->finish();

    const fs::path path = m_dest / "big.iso";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LT(st.st_blocks * 512, 1024 * 1024);
    EXPECT_EQ(bytesAt(path, at - 10, 10), std::string(10, '\0'));
    EXPECT_EQ(bytesAt(path, at, block.size()), block);
    EXPECT_EQ(bytesAt(path, at + 2048, 10), std::string(10, '\0'));
    EXPECT_EQ(bytesAt(path, 4 * GiB - 5, 10), std::string(10, '\0'));
    EXPECT_EQ(bytesAt(path, size - 5, 10), std::string(2, '\0') + "end");
}

// However a copy ends unfinished, nothing of it is left and an earlier file of its name stays.
TEST_F(CopyWriterTest, ADroppedCopyLeavesNothingBehind)
{
    writeFile(m_dest / "a.txt", "EARLIER");
    const struct {
        const char* name;
        std::function<void(CopyWriter&)> end;
        int code;
    } cases[] = {
        {"destroyed unfinished", [](CopyWriter&) {}, 0},
        {"cancelled before a write",
         [&](CopyWriter& copy) {
             files.cancelCopy();
             write(copy, 0, "late");
         },
         ECANCELED},
        {"cancelled before the finish",
         [&](CopyWriter& copy) {
             files.cancelCopy();
             copy.finish();
         },
         ECANCELED},
        {"a write past its end", [](CopyWriter& copy) { write(copy, 8, "xyz"); }, EINVAL},
        {"a write before its start", [](CopyWriter& copy) { write(copy, -1, "x"); }, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CopyWriter> copy = files.startCopy(m_destC, "a.txt", 10, true);
        write(*copy, 0, "NEW");
        EXPECT_EQ(failureCode([&] { c.end(*copy); }), c.code);
        if (c.code != 0) {
            EXPECT_EQ(failureCode([&] { copy->finish(); }), EBADF);  // the copy has ended
        }
        copy.reset();
        EXPECT_EQ(destNames(), Names{"a.txt"});
        EXPECT_EQ(readFile(m_dest / "a.txt"), "EARLIER");
    }
}

// Where a copy may be placed: the name of an earlier file only when allowed, and never a link
// or a folder, in a real folder inside the rescue folder.
TEST_F(CopyWriterTest, ACopyIsPlacedOnlyWhereACopyMayBe)
{
    TempDir elsewhere;
    writeFile(elsewhere / "user.txt", "USER");
    writeFile(m_dest / "a.txt", "EARLIER");
    fs::create_directory(m_dest / "dir");
    fs::create_symlink(elsewhere / "user.txt", m_dest / "link.txt");
    fs::create_directory_symlink(elsewhere.path(), m_dest / "linked");
    const Names before = destNames();
    const struct {
        std::string folder;
        std::string name;
        bool overwrite;
        int startCode;
        int finishCode;
    } cases[] = {
        {m_destC, "a.txt", false, 0, EEXIST},
        {m_destC, "dir", true, 0, EISDIR},
        {m_destC, "link.txt", true, 0, ELOOP},
        {m_destC + "linked\\", "new.txt", true, ELOOP, 0},
        {m_destC + "missing\\", "new.txt", true, ENOENT, 0},
        {onDriveC(elsewhere.path()), "new.txt", true, EXDEV, 0},
        {m_destC, "..", true, EINVAL, 0},
        {m_destC, "", true, EINVAL, 0},
        {m_destC, "a/b", true, EINVAL, 0},
        {m_destC, "a\\b", true, EINVAL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.name);
        std::unique_ptr<CopyWriter> copy;
        EXPECT_EQ(failureCode([&] { copy = files.startCopy(c.folder, c.name, 3, c.overwrite); }),
                  c.startCode);
        if (copy) {
            write(*copy, 0, "NEW");
            EXPECT_EQ(failureCode([&] { copy->finish(); }), c.finishCode);
        }
    }
    EXPECT_EQ(destNames(), before);
    EXPECT_EQ(readFile(m_dest / "a.txt"), "EARLIER");
    EXPECT_TRUE(fs::is_symlink(m_dest / "link.txt"));
    EXPECT_EQ(readFile(elsewhere / "user.txt"), "USER");
    EXPECT_EQ(namesIn(elsewhere.path()), Names{"user.txt"});

    const std::unique_ptr<CopyWriter> copy = files.startCopy(m_destC, "a.txt", 3, true);
    write(*copy, 0, "NEW");
    copy->finish();
    EXPECT_EQ(readFile(m_dest / "a.txt"), "NEW");
    EXPECT_EQ(destNames(), before);
}

TEST_F(CopyWriterTest, AnEarlierCopyIsUpdatedOnlyWhereWritten)
{
    fs::create_directory(m_dest / "sub");
    std::string content = TreeBuilder::expectedContent("part.bin", 100000);
    writeFile(m_dest / "sub" / "part.bin", content);

    const std::unique_ptr<CopyWriter> copy =
        files.reopenCopy(m_destC + "sub\\part.bin", static_cast<std::int64_t>(content.size()));
    write(*copy, 4096, std::string(2048, 'r'));
    write(*copy, 99990, std::string(10, 'e'));
    copy->finish();

    content.replace(4096, 2048, std::string(2048, 'r'));
    content.replace(99990, 10, std::string(10, 'e'));
    EXPECT_TRUE(readFile(m_dest / "sub" / "part.bin") == content);
    EXPECT_EQ(failureCode([&] { write(*copy, 0, "x"); }), EBADF);  // ended
}

// Only the copy that was made is written in place: never what a link leads to, another kind of
// entry, a file of another size, or one with another name elsewhere.
TEST_F(CopyWriterTest, AnUpdateInPlaceRefusesAnythingButTheCopyMade)
{
    TempDir elsewhere;
    writeFile(elsewhere / "user.bin", "USER DATA!");
    writeFile(m_dest / "copy.bin", "0123456789");
    fs::create_symlink(elsewhere / "user.bin", m_dest / "link.bin");
    fs::create_directory_symlink(elsewhere.path(), m_dest / "linked");
    fs::create_directory(m_dest / "dir");
    makeFifo(m_dest / "fifo");
    fs::create_hard_link(elsewhere / "user.bin", m_dest / "hard.bin");
    const struct {
        std::string path;
        std::int64_t size;
        int code;
    } cases[] = {
        {m_destC + "copy.bin", 11, ESTALE},
        {m_destC + "copy.bin", 9, ESTALE},
        {m_destC + "link.bin", 10, ELOOP},
        {m_destC + "linked\\user.bin", 10, ELOOP},
        {m_destC + "dir", 0, EISDIR},
        {m_destC + "fifo", 0, EINVAL},  // never opened, so never waits for a reader
        {m_destC + "hard.bin", 10, EMLINK},
        {m_destC + "missing.bin", 10, ENOENT},
        {m_destC + "..\\copy.bin", 10, EINVAL},
        {onDriveC(elsewhere.path()) + "user.bin", 10, EXDEV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureCode([&] { files.reopenCopy(c.path, c.size); }), c.code) << c.path;
    EXPECT_EQ(readFile(elsewhere / "user.bin"), "USER DATA!");
    EXPECT_EQ(readFile(m_dest / "copy.bin"), "0123456789");
}

// A map whose copy became whole is removed: only a regular file inside the rescue folder, never
// what a link leads to or another kind of entry.
TEST_F(CopyWriterTest, RemovingAFileTakesOnlyARegularFileOfTheRescueFolder)
{
    TempDir elsewhere;
    writeFile(elsewhere / "user.map", "USER");
    fs::create_directory(m_dest / "sub");
    writeFile(m_dest / "sub" / "done.map", "map");
    fs::create_symlink(elsewhere / "user.map", m_dest / "link.map");
    fs::create_directory_symlink(elsewhere.path(), m_dest / "linked");
    fs::create_directory(m_dest / "dir.map");
    makeFifo(m_dest / "fifo.map");

    files.removeFile(m_destC + "sub\\done.map");
    EXPECT_FALSE(fs::exists(m_dest / "sub" / "done.map"));
    files.removeFile(m_destC + "sub\\done.map");  // gone already: nothing to do
    const std::pair<std::string, int> refused[] = {
        {m_destC + "link.map", ELOOP},      {m_destC + "linked\\user.map", ELOOP},
        {m_destC + "dir.map", EISDIR},      {m_destC + "fifo.map", EINVAL},
        {m_destC + "..\\user.map", EINVAL}, {onDriveC(elsewhere.path()) + "user.map", EXDEV},
    };
    for (const auto& r : refused)
        EXPECT_EQ(failureCode([&] { files.removeFile(r.first); }), r.second) << r.first;
    EXPECT_EQ(readFile(elsewhere / "user.map"), "USER");
    EXPECT_TRUE(fs::is_symlink(m_dest / "link.map"));
    EXPECT_TRUE(fs::is_directory(m_dest / "dir.map"));
    EXPECT_TRUE(fs::exists(m_dest / "fifo.map"));
}

// A copy completed in place is read back for its checksum: a regular file of the rescue folder
// only, and a cancel stops a long one.
TEST_F(CopyWriterTest, ACopyIsDigestedOnlyAsARegularFileOfTheRescueFolder)
{
    struct Collected final : Digest {
        std::string bytes;
        std::function<void()> onAdd;
        void add(const void* data, std::size_t size) override
        {
            bytes.append(static_cast<const char*>(data), size);
            if (onAdd)
                onAdd();
        }
        std::string finish() override { return bytes; }
    };
    TempDir elsewhere;
    writeFile(elsewhere / "user.bin", "USER");
    const std::string big = TreeBuilder::expectedContent("big.bin", 3 << 20);
    fs::create_directory(m_dest / "sub");
    writeFile(m_dest / "sub" / "big.bin", big);
    fs::create_symlink(elsewhere / "user.bin", m_dest / "link.bin");
    makeFifo(m_dest / "fifo.bin");

    Collected whole;
    files.digestFile(m_destC + "sub\\big.bin", whole);
    EXPECT_TRUE(whole.bytes == big);
    const std::pair<std::string, int> refused[] = {
        {m_destC + "link.bin", ELOOP},
        {m_destC + "fifo.bin", EINVAL},
        {m_destC + "sub", EISDIR},
        {m_destC + "missing.bin", ENOENT},
        {onDriveC(elsewhere.path()) + "user.bin", EXDEV},
    };
    for (const auto& r : refused) {
        Collected none;
        EXPECT_EQ(failureCode([&] { files.digestFile(r.first, none); }), r.second) << r.first;
        EXPECT_EQ(none.bytes, "") << r.first;
    }
    Collected cancelled;
    cancelled.onAdd = [&] { files.cancelCopy(); };
    EXPECT_EQ(failureCode([&] { files.digestFile(m_destC + "sub\\big.bin", cancelled); }),
              ECANCELED);
    EXPECT_LT(cancelled.bytes.size(), big.size());
}

// A cancel reaches every copy in progress, one written piece by piece while other copies came and
// went included, and no copy begun after it.
TEST_F(CopyWriterTest, ACancelReachesTheCopiesInProgressOnly)
{
    writeFile(onDisc("whole.txt"), "whole");
    writeFile(m_dest / "old.bin", "0123456789");
    const std::unique_ptr<CopyWriter> fresh = files.startCopy(m_destC, "new.bin", 4, false);
    const std::unique_ptr<CopyWriter> earlier = files.reopenCopy(m_destC + "old.bin", 10);
    write(*earlier, 0, "AB");
    files.copyFile("D:\\whole.txt", m_destC, false, nullptr);

    files.cancelCopy();
    EXPECT_EQ(failureCode([&] { write(*fresh, 0, "late"); }), ECANCELED);
    EXPECT_EQ(failureCode([&] { write(*earlier, 2, "CD"); }), ECANCELED);
    EXPECT_EQ(readFile(m_dest / "old.bin"), "AB23456789");  // what was written before stays

    const std::unique_ptr<CopyWriter> later = files.startCopy(m_destC, "new.bin", 4, false);
    write(*later, 0, "next");
    later->finish();
    EXPECT_EQ(readFile(m_dest / "new.bin"), "next");
    EXPECT_EQ(destNames(), (Names{"new.bin", "old.bin", "whole.txt"}));
}

}  // namespace
}  // namespace velloran::test

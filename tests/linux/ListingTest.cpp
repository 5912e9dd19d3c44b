/*
 * Checks what FileServices::listFolder returns for folders of the disc that the DiscTest fixture
 * reaches as "D:\", and which errno it throws when a folder cannot be listed. The Listing fixture
 * fills the disc with one entry of each awkward kind before every test. Each entry carries its
 * name, its kind and its own failure code, and a listing also has an overall failure code. The
 * last test mixes listing, opening, reading and a volume label query to show that they do not
 * disturb one another.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// Short names keep the expected-entry tables below readable.
constexpr EntryKind File = EntryKind::File;
constexpr EntryKind Folder = EntryKind::Folder;

// One entry of every kind a disc folder can hold, so that a single listing shows which kinds are
// kept and which are dropped.
class Listing : public DiscTest {
protected:
    void SetUp() override
    {
        writeFile(onDisc("a.txt"), "a");
        writeFile(onDisc(".hidden"), "h");
        writeFile(onDisc("ro.txt"), "r");
        // With no write bit, the file must still be listed as an ordinary file.
        fs::permissions(onDisc("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
        writeFile(onDisc("\xff\xfe-caf\xe9.bin"), "bytes");
        fs::create_directory(onDisc("sub"));
        writeFile(onDisc("sub/s1.txt"), "s1");
        fs::create_directory(onDisc(".hiddendir"));
        // The target lives outside the disc, so link-out points beyond it.
        writeFile(m_outside / "secret.txt", "outside");
        fs::create_symlink("a.txt", onDisc("link-in"));
        fs::create_symlink(m_outside / "secret.txt", onDisc("link-out"));
        fs::create_symlink("sub", onDisc("link-dir"));
        fs::create_symlink("nowhere", onDisc("link-broken"));
        makeFifo(onDisc("fifo"));
        makeSocket(onDisc("sock"));
    }

    // Kept for the fixture's lifetime so that link-out still has a target while the tests run.
    TempDir m_outside;
};

TEST_F(Listing, GivesRegularFilesAndRealFoldersWithTheirKindsOnly)
{
    // Hidden, read-only and non-UTF-8 names are ordinary entries; links, the FIFO and the
    // socket are absent.
    const FolderListing root = files.listFolder("D:\\");
    // Sorting makes the check independent of the order in which the folder is read.
    EXPECT_EQ(sorted(root), (Entries{
                                {".hidden", File},
                                {".hiddendir", Folder},
                                {"a.txt", File},
                                {"ro.txt", File},
                                {"sub", Folder},
                                {"\xff\xfe-caf\xe9.bin", File},
                            }));
    // Zero means the folder itself was read without error, whatever the individual entries report.
    EXPECT_EQ(root.failure, 0);

    const FolderListing sub = files.listFolder("D:\\sub\\");
    EXPECT_EQ(sorted(sub), (Entries{{"s1.txt", File}}));
    EXPECT_EQ(sub.failure, 0);
}

TEST_F(Listing, ANameWithABackslashFailsAloneAndTheRestIsListed)
{
    // A backslash is a legal byte in a Linux name but a separator in the "D:\" form, so each such
    // entry keeps its kind and gets EILSEQ as its own code.
    writeFile(onDisc("sub/a\\b.txt"), "x");
    writeFile(onDisc("sub/c\\d.txt"), "x");
    fs::create_directory(onDisc("sub/x\\y"));
    fs::create_directory(onDisc("sub/z"));
    // Links are dropped before any check on the name, so this one gets no failing entry either.
    fs::create_symlink("s1.txt", onDisc("sub/l\\nk"));  // still no entry at all

    const FolderListing listing = files.listFolder("D:\\sub\\");
    EXPECT_EQ(sorted(listing), (Entries{
                                   {"a\\b.txt", File, EILSEQ},
                                   {"c\\d.txt", File, EILSEQ},
                                   {"s1.txt", File},
                                   {"x\\y", Folder, EILSEQ},
                                   {"z", Folder},
                               }));
    // The bad names fail one by one, and the listing as a whole still succeeds.
    EXPECT_EQ(listing.failure, 0);
}

TEST_F(Listing, FoldersThatCannotBeOpenedThrow)
{
    // Each folder path is paired with the errno that listFolder must throw for it; failureCode
    // gives 0 when nothing is thrown.
    const struct {
        std::string folder;
        int code;
    } cases[] = {
        {"D:\\missing\\", ENOENT},
        {"D:\\a.txt\\", ENOTDIR},
        {"D:\\link-dir\\", ENOTDIR},  // a link is not followed
        {"D:\\fifo\\", ENOTDIR},
        {"E:\\", ENOMEDIUM},
        {"F:\\", ENODEV},
        {"D:\\sub\\..\\", EINVAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureCode([&] { files.listFolder(c.folder); }), c.code) << c.folder;
}

TEST_F(Listing, AnEmptyFolderGivesNoEntry)
{
    fs::create_directory(onDisc("empty"));
    // An empty folder gives an empty list and a zero failure code, not an error.
    const FolderListing listing = files.listFolder("D:\\empty\\");
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_EQ(listing.failure, 0);
}

// The drive list is refreshed, labels included, while a check lists a disc and reads from it.
TEST_F(Listing, AVolumeLabelBetweenTwoListingsChangesNothing)
{
    // Taken before the open and the label query, to compare with the listing afterwards.
    const Entries before = sorted(files.listFolder("D:\\"));
    files.open("D:\\a.txt");

    // The label is the disc folder's own last path component.
    EXPECT_EQ(files.volumeLabel("D:\\"), fs::path(disc.path()).filename().string());

    // Both the second listing and the read from the file opened earlier must come out as before
    // the label query.
    EXPECT_EQ(sorted(files.listFolder("D:\\")), before);
    char first = 0;
    files.read(0, &first, 1);
    EXPECT_EQ(first, 'a');
}

}  // namespace
}  // namespace velloran::test

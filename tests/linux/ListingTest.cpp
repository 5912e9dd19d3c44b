#include <set>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

class Listing : public DiscTest {
protected:
    void SetUp() override
    {
        writeFile(onDisc("a.txt"), "a");
        writeFile(onDisc(".hidden"), "h");
        writeFile(onDisc("ro.txt"), "r");
        fs::permissions(onDisc("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
        writeFile(onDisc("\xff\xfe-caf\xe9.bin"), "bytes");
        fs::create_directory(onDisc("sub"));
        writeFile(onDisc("sub/s1.txt"), "s1");
        fs::create_directory(onDisc(".hiddendir"));
        writeFile(m_outside / "secret.txt", "outside");
        fs::create_symlink("a.txt", onDisc("link-in"));
        fs::create_symlink(m_outside / "secret.txt", onDisc("link-out"));
        fs::create_symlink("sub", onDisc("link-dir"));
        fs::create_symlink("nowhere", onDisc("link-broken"));
        makeFifo(onDisc("fifo"));
        makeSocket(onDisc("sock"));
    }

    TempDir m_outside;
};

TEST_F(Listing, MasksGiveRegularFilesOrRealFoldersOnly)
{
    const Pass filesPass = pass("D:\\", MaskFiles);
    EXPECT_EQ(filesPass.names, (Names{".hidden", "a.txt", "ro.txt", "\xff\xfe-caf\xe9.bin"}));
    EXPECT_TRUE(filesPass.errors.empty());
    EXPECT_EQ(filesPass.fatal, 0);

    const Pass foldersPass = pass("D:\\", MaskFolders);
    EXPECT_EQ(foldersPass.names, (Names{".hiddendir", "sub"}));

    EXPECT_EQ(pass("D:\\sub\\", MaskFiles).names, (Names{"s1.txt"}));
    EXPECT_EQ(pass("D:\\sub\\", MaskFolders).names, Names{});
}

TEST_F(Listing, AttributesComeFromTheEntryItself)
{
    const std::pair<std::string, int> cases[] = {
        {"D:\\a.txt", 0},
        {"D:\\.hidden", AttrHidden},
        {"D:\\ro.txt", AttrReadOnly},
        {"D:\\sub", AttrDirectory},
        {"D:\\sub\\", AttrDirectory},
        {"D:\\.hiddendir\\", AttrDirectory | AttrHidden},
        {"D:\\link-dir", 0},
        {"D:\\link-dir\\", 0},  // a trailing separator must not follow the link
        {"D:\\\xff\xfe-caf\xe9.bin", 0},
    };
    for (const auto& [path, bits] : cases)
        EXPECT_EQ(files.attributes(path), bits) << path;
    EXPECT_EQ(failureCode([&] { files.attributes("D:\\missing"); }), ENOENT);
}

TEST_F(Listing, ANameWithABackslashFailsAloneAndThePassGoesOn)
{
    writeFile(onDisc("sub/a\\b.txt"), "x");
    writeFile(onDisc("sub/c\\d.txt"), "x");
    fs::create_directory(onDisc("sub/x\\y"));
    fs::create_directory(onDisc("sub/z"));

    const Pass filesPass = pass("D:\\sub\\", MaskFiles);
    EXPECT_EQ(filesPass.names, (Names{"s1.txt"}));
    EXPECT_EQ(filesPass.errors, (std::vector<int>{EILSEQ, EILSEQ}));
    EXPECT_EQ(filesPass.fatal, 0);

    const Pass foldersPass = pass("D:\\sub\\", MaskFolders);
    EXPECT_EQ(foldersPass.names, (Names{"z"}));
    EXPECT_EQ(foldersPass.errors, (std::vector<int>{EILSEQ}));
}

TEST_F(Listing, ANewPassEndsThePreviousOne)
{
    fs::create_directory(onDisc("one"));
    writeFile(onDisc("one/only.txt"), "x");
    EXPECT_FALSE(files.firstEntry("D:\\", MaskFiles).empty());
    EXPECT_EQ(files.firstEntry("D:\\one\\", MaskFiles), "only.txt");
    EXPECT_EQ(files.nextEntry(), "");
    EXPECT_EQ(files.nextEntry(), "");

    // A pass that fails to start still ends the one before.
    EXPECT_FALSE(files.firstEntry("D:\\", MaskFiles).empty());
    EXPECT_NE(failureCode([&] { files.firstEntry("D:\\missing\\", MaskFiles); }), 0);
    EXPECT_EQ(files.nextEntry(), "");
}

TEST_F(Listing, AskingForAVolumeLabelLeavesThePassInProgress)
{
    fs::create_directory(onDisc("two"));
    writeFile(onDisc("two/first.txt"), "1");
    writeFile(onDisc("two/second.txt"), "2");
    const std::string first = files.firstEntry("D:\\two\\", MaskFiles);
    files.firstEntry("D:\\", MaskVolumeLabel);  // the drive list refreshed meanwhile
    const std::string second = files.nextEntry();
    EXPECT_EQ((std::set<std::string>{first, second}),
              (std::set<std::string>{"first.txt", "second.txt"}));
    EXPECT_EQ(files.nextEntry(), "");
}

TEST_F(Listing, FoldersThatCannotBeListedFail)
{
    const std::pair<std::string, int> cases[] = {
        {"D:\\missing\\", ENOENT},
        {"D:\\a.txt\\", ENOTDIR},
        {"D:\\link-dir\\", ENOTDIR},  // a link is not followed
        {"D:\\fifo\\", ENOTDIR},
        {"E:\\", ENOMEDIUM},
        {"F:\\", ENODEV},
        {"D:\\sub\\..\\", EINVAL},
    };
    for (const auto& [folder, code] : cases) {
        for (const int mask : {MaskFiles, MaskFolders})
            EXPECT_EQ(pass(folder, mask).fatal, code) << folder << " mask " << mask;
    }
    EXPECT_EQ(files.nextEntry(), "");
    EXPECT_EQ(failureCode([&] { files.firstEntry("E:\\", MaskVolumeLabel); }), ENOMEDIUM);
}

TEST_F(Listing, AnEmptyFolderGivesNoEntry)
{
    fs::create_directory(onDisc("empty"));
    EXPECT_EQ(files.firstEntry("D:\\empty\\", MaskFiles), "");
    EXPECT_EQ(files.firstEntry("D:\\empty\\", MaskFolders), "");
    EXPECT_EQ(files.nextEntry(), "");
}

}  // namespace
}  // namespace velloran::test

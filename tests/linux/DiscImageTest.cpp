#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DiscFixture.h"
#include "platform/linux/VolumeLabel.h"

extern char** environ;

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// Runs a program quietly and gives its exit status (-1 when it could not run).
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool haveProgram(const std::string& name)
{
    return run({"sh", "-c", "command -v " + name}) == 0;
}

// A small ISO 9660 image (Joliet and Rock Ridge) labelled MYLABEL.
std::string makeImage(const TempDir& work, const std::string& content)
{
    const std::string tree = work / "tree";
    fs::create_directories(tree + "/DOCS");
    fs::create_directories(tree + "/sub dir");
    writeFile(tree + "/DOCS/A.TXT", "hello");
    writeFile(tree + "/B.BIN", content);
    writeFile(tree + "/sub dir/C.TXT", "c");
    const std::string image = work / "x.iso";
    if (run({"xorriso", "-as", "mkisofs", "-J", "-R", "-V", "MYLABEL", "-o", image, tree}) != 0)
        return {};
    return image;
}

std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 31 + i / 509);
    return text;
}

TEST(VolumeLabel, ReadFromTheImageOrTakenFromTheMountPoint)
{
    if (!haveProgram("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    TempDir work;
    const std::string image = makeImage(work, "b");
    ASSERT_FALSE(image.empty());
    fs::create_directory(work / "MY DISC");
    writeFile(work / "plain.bin", std::string(64 * 1024, 'z'));
    makeFifo(work / "fifo");
    // A FUSE source word is no path, even when the current folder holds a file of that name.
    fs::copy_file(image, work / "fuseiso");
    const fs::path before = fs::current_path();
    fs::current_path(work.path());

    const std::pair<std::string, std::string> cases[] = {
        {image, "MYLABEL"},
        {"", "MY DISC"},
        {"fuseiso", "MY DISC"},          // a FUSE file system's own word, not a path
        {work / "missing.iso", "MY DISC"},
        {work / "plain.bin", "MY DISC"},  // nothing to probe in it
        {work / "fifo", "MY DISC"},       // never opened
        {work.path(), "MY DISC"},
    };
    for (const auto& [device, label] : cases) {
        FixedDriveSource source({{"x", work / "MY DISC/", device, "iso9660"}});
        LinuxFileServices files(source);
        EXPECT_EQ(files.volumeLabel("D:\\"), label) << device;
    }
    fs::current_path(before);
}

TEST(VolumeLabel, OnlyForADriveRootWithADisc)
{
    TempDir work;
    FixedDriveSource source({{"x", work.path(), "", "udf"}, {"y", "", "/dev/sr1", ""}});
    LinuxFileServices files(source);
    EXPECT_EQ(files.volumeLabel("C:\\"), "");
    const std::pair<std::string, int> failing[] = {
        {"E:\\", ENOMEDIUM},
        {"F:\\", ENODEV},
        {"D:\\sub\\", EINVAL},
        {"D:", EINVAL},
        {"D:\\x", EINVAL},
    };
    for (const auto& [root, code] : failing)
        EXPECT_EQ(failureCode([&] { files.volumeLabel(root); }), code) << root;
}

// Mounts an image with fuseiso; always unmounted again.
class FuseMount {
public:
    FuseMount(const std::string& image, const std::string& mountPoint, const std::string& options)
        : m_mountPoint(mountPoint)
    {
        fs::create_directories(mountPoint);
        std::vector<std::string> args = {"fuseiso", "-n", image, mountPoint};
        if (!options.empty()) {
            args.push_back("-o");
            args.push_back(options);
        }
        m_mounted = run(args) == 0;
    }
    ~FuseMount()
    {
        if (m_mounted && run({"fusermount", "-u", m_mountPoint}) != 0)
            run({"fusermount", "-u", "-z", m_mountPoint});
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_mountPoint;
    bool m_mounted = false;
};

bool fuseUsable()
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

TEST(FuseIsoDisc, IsFoundListedReadAndCopied)
{
    if (!fuseUsable())
        GTEST_SKIP() << "/dev/fuse cannot be opened here";
    if (!haveProgram("fuseiso") || !haveProgram("xorriso") || !haveProgram("fusermount"))
        GTEST_SKIP() << "fuseiso, fusermount or xorriso is not installed";

    TempDir work;
    const std::string content = pattern(5000);
    const std::string image = makeImage(work, content);
    ASSERT_FALSE(image.empty());
    // Named after the image, the mount shows it as its source and its label can be read.
    const std::string named = work / "mnt point";
    FuseMount first(image, named, "fsname=" + image + ",subtype=fuseiso");
    const std::string plain = work / "FALLBACK";
    FuseMount second(image, plain, "");
    ASSERT_TRUE(first.mounted() && second.mounted());

    TempDir noSysfs;
    SystemDriveSource source(noSysfs.path(), "/proc/self/mountinfo");
    const auto drives = source.opticalDrives();
    char namedLetter = 0;
    char plainLetter = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const char letter = static_cast<char>('D' + i);
        if (drives[i].mountPoint == named) {
            namedLetter = letter;
            EXPECT_EQ(drives[i].fsType, "fuse.fuseiso");
            EXPECT_EQ(drives[i].device, image);
        } else if (drives[i].mountPoint == plain) {
            plainLetter = letter;
            EXPECT_EQ(drives[i].fsType, "fuse.fuseiso");
            EXPECT_EQ(drives[i].device, "fuseiso");
        }
    }
    ASSERT_NE(namedLetter, 0);
    ASSERT_NE(plainLetter, 0);

    TempDir dest;
    {
        LinuxFileServices files(source);
        const std::string root{namedLetter, ':', '\\'};
        EXPECT_EQ(files.volumeLabel(root), "MYLABEL");
        EXPECT_EQ(files.volumeLabel(std::string{plainLetter, ':', '\\'}), "FALLBACK");

        const FolderListing listing = files.listFolder(root);
        EXPECT_EQ(sorted(listing), (Entries{
                                       {"B.BIN", EntryKind::File},
                                       {"DOCS", EntryKind::Folder},
                                       {"sub dir", EntryKind::Folder},
                                   }));
        EXPECT_EQ(listing.failure, 0);

        const std::int64_t size = files.fileSize(root + "B.BIN");
        ASSERT_EQ(size, 5000);
        files.open(root + "B.BIN");
        std::string back(static_cast<std::size_t>(size), '\0');
        for (std::int64_t offset = 0; offset < size; offset += 512) {
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(512, size - offset));
            files.read(offset, back.data() + offset, count);
        }
        EXPECT_EQ(back, content);
        EXPECT_EQ(failureCode([&] { files.read(4608, back.data(), 512); }), ENODATA);
        files.close();

        std::string destC = "C:" + dest.path() + "\\";
        std::replace(destC.begin(), destC.end(), '/', '\\');
        files.copyFile(root + "DOCS\\A.TXT", destC, true);
        EXPECT_EQ(readFile(dest / "A.TXT"), "hello");
    }
}

}  // namespace
}  // namespace velloran::test

#include <gtest/gtest.h>

#include <filesystem>

#include "TestTree.h"
#include "platform/linux/FileMountWatch.h"
#include "platform/linux/KernelMountWatch.h"
#include "support/DiscImage.h"
#include "support/FuseAvailability.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

TEST(FileMountWatch, SeesTheTableRewrittenOrReplacedAndNothingElse)
{
    TempDir etc;
    writeFile(etc / "mountinfo", "a\n");
    FileMountWatch watch(etc / "mountinfo");
    EXPECT_TRUE(watch.changed()) << "the first question";
    EXPECT_FALSE(watch.changed());

    writeFile(etc / "other", "x\n");
    EXPECT_FALSE(watch.changed()) << "another file";

    // Same size, same second: only the write itself can tell.
    writeFile(etc / "mountinfo", "b\n");
    EXPECT_TRUE(watch.changed()) << "rewritten in place";
    EXPECT_FALSE(watch.changed());

    writeFile(etc / "new", "c\n");
    fs::rename(etc / "new", etc / "mountinfo");
    EXPECT_TRUE(watch.changed()) << "replaced by a rename";
    EXPECT_FALSE(watch.changed());
}

TEST(KernelMountWatch, SeesAMountAndAnUnmountOnce)
{
    VELLORAN_REQUIRE_FUSE();
    TempDir work;
    TreeBuilder tree(work / "tree");
    tree.textFile("A.TXT", "a");
    KernelMountWatch watch;
    EXPECT_TRUE(watch.changed()) << "the first question";
    // Other tests may mount at the same time: only a change we made must be seen.
    DiscImage disc(tree.root(), "WATCHED", work.path());
    EXPECT_TRUE(watch.changed()) << "mounted";
    disc.unmount();
    EXPECT_TRUE(watch.changed()) << "unmounted";
}

}  // namespace
}  // namespace velloran::test

/*
 * Checks where TempDir is created, that its path is canonical, and that only its last owner
 * removes it after moves. TmpdirVariable sets TMPDIR for one case and restores the previous value,
 * so cases neither depend on nor leak into the surrounding environment.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// Sets or unsets TMPDIR for one scope.
class TmpdirVariable {
public:
    explicit TmpdirVariable(const std::optional<std::string>& value)
    {
        // The old value is copied now, as the pointer getenv returns is not kept valid across
        // setenv.
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        if (value)
            ::setenv("TMPDIR", value->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpdirVariable()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TmpdirVariable(const TmpdirVariable&) = delete;
    TmpdirVariable& operator=(const TmpdirVariable&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST(TempDir, IsMadeInTheParentElseInTmpdirElseInTmp)
{
    TempDir outer("velloran-outer");
    const fs::path parent = outer / "parent";
    const fs::path tmpdir = outer / "tmpdir";
    fs::create_directories(parent);
    fs::create_directories(tmpdir);
    struct Case {
        const char* name;
        fs::path parent;
        std::optional<std::string> tmpdir;
        fs::path expected;
    };
    // The last two expect the canonical /tmp because TempDir canonicalizes its path; an empty
    // TMPDIR must act like none.
    const Case cases[] = {
        {"parent over TMPDIR", parent, tmpdir.string(), parent},
        {"TMPDIR", {}, tmpdir.string(), tmpdir},
        {"empty TMPDIR", {}, "", fs::canonical("/tmp")},
        {"no TMPDIR", {}, std::nullopt, fs::canonical("/tmp")},
    };
    for (const Case& c : cases) {
        // Scoped to one iteration, so each case runs with exactly the TMPDIR it names.
        const TmpdirVariable variable(c.tmpdir);
        const TempDir dir("velloran-where", c.parent);
        EXPECT_EQ(dir.path().parent_path(), c.expected) << c.name;
        EXPECT_TRUE(dir.path().filename().string().starts_with("velloran-where-")) << c.name;
        EXPECT_TRUE(fs::is_directory(dir.path())) << c.name;
    }
}

// Mount points in /proc/self/mountinfo are canonical; so must the folder be to find them.
TEST(TempDir, PathIsCanonicalWhenTheParentIsReachedThroughALink)
{
    TempDir outer("velloran-outer");
    fs::create_directory(outer / "real");
    // A relative target is resolved from the link's own folder, so the link points at outer/real.
    fs::create_directory_symlink("real", outer / "link");
    const TempDir dir("velloran-linked", outer / "link");
    EXPECT_EQ(dir.path().parent_path(), outer / "real");
}

TEST(TempDir, IsRemovedWithEverythingInItByItsLastOwner)
{
    fs::path path;
    {
        std::optional<TempDir> owner;
        {
            TempDir first("velloran-owner");
            path = first.path();
            fs::create_directories(first / "a" / "b");
            std::ofstream(first / "a" / "b" / "file") << "content";
            // The optional takes over the path; first's destructor at the closing brace must then
            // leave the files alone.
            owner.emplace(std::move(first));
        }
        EXPECT_TRUE(fs::exists(path / "a" / "b" / "file")) << "the moved-from one left it alone";
        EXPECT_EQ(owner->path(), path);
    }
    EXPECT_FALSE(fs::exists(path));

    TempDir kept("velloran-owner");
    TempDir replaced("velloran-owner");
    const fs::path keptPath = kept.path();
    const fs::path replacedPath = replaced.path();
    // Assigning over replaced must remove its old directory and take kept's, while kept, now
    // empty, removes nothing at its end.
    replaced = std::move(kept);
    EXPECT_FALSE(fs::exists(replacedPath)) << "removed when assigned over";
    EXPECT_EQ(replaced.path(), keptPath);
    EXPECT_TRUE(fs::is_directory(keptPath));
}

}  // namespace
}  // namespace velloran::test

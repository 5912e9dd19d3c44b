/*
 * Creates a uniquely named directory with mkdtemp and owns it until destruction or a
 * move-assignment over it, then removes the tree after lazily unmounting whatever is still mounted
 * inside. An empty m_path means nothing is owned, which both moves and remove() rely on.
 */
#include "support/TempDir.h"

#include "support/FuseMount.h"
#include "support/MountTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velloran::test {

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& parent)
{
    std::filesystem::path where = parent;
    // Only an empty parent consults the environment, and an empty TMPDIR falls back to /tmp like
    // an unset one.
    if (where.empty()) {
        // $TMPDIR alone, as mktemp(1) reads it: bench.sh points it at a folder it removes later.
        const char* tmpdir = std::getenv("TMPDIR");
        where = tmpdir && *tmpdir ? tmpdir : "/tmp";
    }
    std::string pattern = (where / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    // Resolving links in parent or TMPDIR lets mountsUnder match this path.
    m_path = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() { remove(); }

TempDir::TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path))
{
    // Cleared so the moved-from object's destructor finds nothing to remove.
    other.m_path.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept
{
    // Without this guard a self-move would delete the directory this object still holds.
    if (this != &other) {
        remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

void TempDir::remove() noexcept
{
    if (m_path.empty())
        return;
    // Any failure reading the mount table or unmounting is swallowed so the removal below still
    // runs, since remove() must not throw.
    try {
        auto leftovers = mountsUnder(m_path);
        // Newest first: a mount made on top of or inside another must go before it.
        for (auto it = leftovers.rbegin(); it != leftovers.rend(); ++it) {
            std::fprintf(stderr, "velloran::test: %s was still mounted (%s); unmounting lazily\n",
                         it->mountPoint.c_str(), it->fsType.c_str());
            FuseMount::runFusermount(it->mountPoint, true);
        }
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    m_path.clear();
}

}  // namespace velloran::test

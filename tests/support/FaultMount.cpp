#include "support/FaultMount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velloran::test {
namespace {

bool operator<=(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

timespec after(timespec t, long nanoseconds)
{
    t.tv_sec += nanoseconds / 1'000'000'000;
    t.tv_nsec += nanoseconds % 1'000'000'000;
    if (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
    return t;
}

}  // namespace

FaultMount::FaultMount(const std::filesystem::path& source, std::string_view plan,
                       FaultMountOptions options)
    : m_dir("velloran-faultfs", options.workParent), m_planFile(m_dir / "plan")
{
    writePlan(plan);
    std::string name = options.mountName;
    if (name.empty())
        name = std::filesystem::canonical(source).filename().string();
    if (name.empty())
        name = "faultfs";
    const std::filesystem::path mountPoint = m_dir / "media" / name;
    std::filesystem::create_directories(mountPoint);

    std::vector<std::string> argv{program().string(),  std::filesystem::absolute(source).string(),
                                  mountPoint.string(), "--plan",
                                  m_planFile.string(), "-f"};
    argv.insert(argv.end(), options.extraArguments.begin(), options.extraArguments.end());
    // Its output is shared with ours: faultfs is silent unless a plan is malformed.
    m_mount = std::make_unique<FuseMount>(argv, mountPoint);
}

FaultMount::~FaultMount() = default;

void FaultMount::setPlan(std::string_view plan) { writePlan(plan); }

std::filesystem::path FaultMount::program() { return FAULTFS_PATH; }

void FaultMount::writePlan(std::string_view plan)
{
    // Written aside and renamed, so faultfs never reads half a plan.
    const std::filesystem::path temporary = m_planFile.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(plan.data(), static_cast<std::streamsize>(plan.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, m_planFile);

    // faultfs reloads when the file's stat changes. Timestamps are coarse and inode numbers
    // are reused, so two quick plans could look alike: force the mtime strictly forward, in
    // steps the file system can store.
    constexpr long steps[] = {1, 1'000, 1'000'000, 1'000'000'000, 2'000'000'000};
    for (std::size_t attempt = 0;; ++attempt) {
        struct stat st {};
        if (::stat(m_planFile.c_str(), &st) != 0)
            throw std::runtime_error("stat " + m_planFile.string() + ": " + std::strerror(errno));
        if (!(st.st_mtim <= m_lastStamp)) {
            m_lastStamp = st.st_mtim;
            return;
        }
        if (attempt == std::size(steps))
            break;
        const timespec times[2] = {{0, UTIME_OMIT}, after(m_lastStamp, steps[attempt])};
        if (::utimensat(AT_FDCWD, m_planFile.c_str(), times, 0) != 0)
            throw std::runtime_error("utimensat " + m_planFile.string() + ": " +
                                     std::strerror(errno));
    }
    throw std::runtime_error("cannot move the mtime of " + m_planFile.string() + " forward");
}

}  // namespace velloran::test

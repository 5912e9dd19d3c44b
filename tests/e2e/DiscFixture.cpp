/*
 * Builds the mounts behind the disc tests: an ISO of m_source mounted under m_tmp, optionally a
 * fault file system over that mount, and a check window on whichever mount is on top. Teardown
 * releases them in reverse order of creation.
 */
#include "DiscFixture.h"

#include "support/FuseAvailability.h"

namespace velloran::test {

void DiscFixture::SetUp() { VELLORAN_REQUIRE_FUSE(); }

void DiscFixture::TearDown()
{
    m_window.reset();
    m_fault.reset();
    m_disc.reset();
}

const std::filesystem::path& DiscFixture::mountDisc(std::optional<std::string> plan)
{
    m_disc = std::make_unique<DiscImage>(m_source.root(), m_label, m_tmp.path());
    if (plan) {
        FaultMountOptions options;
        options.workParent = m_tmp.path();
        m_fault = std::make_unique<FaultMount>(m_disc->mountPoint(), *plan, options);
    }
    return discRoot();
}

CheckWindow& DiscFixture::openDisc(std::optional<std::string> plan)
{
    const std::filesystem::path& top = mountDisc(std::move(plan));
    // The type given to the window names the top mount: faultfs when a plan was given, otherwise
    // fuseiso.
    m_window = std::make_unique<CheckWindow>(top, m_disc->imageFile(),
                                             m_fault ? "fuse.faultfs" : "fuse.fuseiso");
    return *m_window;
}

const std::filesystem::path& DiscFixture::discRoot() const
{
    // m_fault is set only after a call with a plan, so it stays null for plain mounts.
    return m_fault ? m_fault->mountPoint() : m_disc->mountPoint();
}

}  // namespace velloran::test

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "CheckWindow.h"
#include "support/DiscImage.h"
#include "support/FaultMount.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"

namespace velloran::test {

// A disc burnt from m_source and mounted, under the fault file system when a plan is given, and
// the main window with it as the one optical drive. Every mount lives below m_tmp.
class DiscFixture : public ::testing::Test {
protected:
    explicit DiscFixture(std::string label) : m_label(std::move(label)) {}

    void SetUp() override;
    // The window's services hold files open on the mounts, and its worker may still wait for
    // the medium: the window goes first, then the mounts.
    void TearDown() override;

    // Burns m_source to an ISO and mounts it, with faultfs and `plan` on top when given; the top
    // mount's root.
    const std::filesystem::path& mountDisc(std::optional<std::string> plan = std::nullopt);
    // mountDisc(), then the main window on the top mount.
    CheckWindow& openDisc(std::optional<std::string> plan = std::nullopt);
    const std::filesystem::path& discRoot() const;

    const std::string m_label;
    TempDir m_tmp;
    TreeBuilder m_source{m_tmp / "source"};
    std::unique_ptr<DiscImage> m_disc;
    std::unique_ptr<FaultMount> m_fault;
    std::unique_ptr<CheckWindow> m_window;
};

}  // namespace velloran::test

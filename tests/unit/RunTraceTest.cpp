#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/RunTrace.h"

using namespace velloran;

// Each run has a trace of its own; a picture's snapshot that followed one run starts over on the
// next, however much the first had.
TEST(RunTrace, ASnapshotStartsOverOnAnotherRunsTrace)
{
    const auto path = std::make_shared<const std::string>("D:\\a");
    RunTrace first;
    first.start(300);
    for (int i = 0; i < 3; ++i)
        first.addFile(path, i * 100, 100);
    first.addRange(0, 9, RunTrace::Mark::Slow);
    first.addRange(20, 29, RunTrace::Mark::Unreadable);
    first.addSpeed(100, 1e6);
    RunTrace::Snapshot snapshot;
    first.update(snapshot);
    ASSERT_EQ(snapshot.files.size(), 3u);

    RunTrace second;
    second.start(50);
    second.addFile(path, 0, 50);
    second.update(snapshot);
    EXPECT_EQ(snapshot.files.size(), 1u);
    EXPECT_TRUE(snapshot.ranges.empty());
    EXPECT_TRUE(snapshot.speeds.empty());
    EXPECT_EQ(snapshot.total, 50);
}

#include "platform/windows/WideText.h"

#include <gtest/gtest.h>

namespace velloran {
namespace {
TEST(WideText, RoundTrips) { EXPECT_EQ(toUtf8(toWide("a\xc3\xa9")), "a\xc3\xa9"); }
}  // namespace
}  // namespace velloran

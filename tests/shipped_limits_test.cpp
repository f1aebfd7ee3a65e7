// The limits the program ships with, asserted once here: every other test hands the
// directory and the closing of programs shorter ones, so that none waits them out.
#include <gtest/gtest.h>

#include <tuple>

#include "directory/directory_limits.h"
#include "quibutil/quibutil.h"

namespace {

using namespace std::chrono_literals;

TEST(ShippedLimits, DirectoryAndClosingWaitsAreTheDocumentedOnes) {
  EXPECT_EQ(std::tuple(kDirectoryLimits.connect, kDirectoryLimits.search, kDirectoryLimits.total,
                       kCloseWaits.asked, kCloseWaits.forced),
            std::tuple(5000ms, 10000ms, 15000ms, 5000ms, 1000ms));
}

}  // namespace

/*
 * Checks clampCount against a table of edge values. Also checks that readSearchArguments treats a
 * string given for a number or boolean, and a number given for the query, as absent.
 */
#include "search/search_arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindlebot::search {
namespace {

TEST(ClampCount, CutTowardZeroThenClamped) {
  // Each pair is an input and its expected result, with fallback 5 and range 1-10. NaN fails every
  // comparison and lands on the low bound.
  const std::pair<std::optional<double>, int> cases[] = {
      {std::nullopt, 5},
      {0.0, 1},
      {-3.0, 1},
      {25.0, 10},
      {2.9, 2},
      {1.0, 1},
      {10.0, 10},
      {10.9, 10},
      {1e300, 10},
      {-1e300, 1},
      {0.99, 1},
      {-0.5, 1},
      {std::numeric_limits<double>::infinity(), 10},
      {std::nan(""), 1},
  };
  for (const auto& [value, want] : cases) {
    // The failure message prints -1 for the absent case, which has no value to show.
    EXPECT_EQ(clampCount(value, 5, 1, 10), want) << (value ? *value : -1);
  }
}

TEST(ReadSearchArguments, WrongTypesCountAsAbsent) {
  ToolArguments args;
  args["query"] = json::Value("  kernel  ");
  args["url"] = json::Value(" \t ");
  // The string "7" is not a number, so max_results keeps 5, while the number 40 for max_pages
  // clamps to 12.
  args["max_results"] = json::Value("7");
  args["follow_links"] = json::Value("true");
  args["max_pages"] = json::Value(40.0);
  args["same_host_only"] = json::Value("false");
  searchArguments a = readSearchArguments(args);
  EXPECT_EQ(a.query, "kernel");
  EXPECT_EQ(a.url, "");
  EXPECT_EQ(a.maxResults, 5);
  EXPECT_FALSE(a.followLinks);
  EXPECT_EQ(a.maxPages, 12);
  EXPECT_TRUE(a.sameHostOnly);

  args["same_host_only"] = json::Value(false);
  args["follow_links"] = json::Value(true);
  // A number for the query counts as absent and gives the empty query.
  args["query"] = json::Value(3.0);
  a = readSearchArguments(args);
  EXPECT_FALSE(a.sameHostOnly);
  EXPECT_TRUE(a.followLinks);
  EXPECT_EQ(a.query, "");
}

}  // namespace
}  // namespace zindlebot::search

/*
 * Turns raw tool arguments into a searchArguments value: strings are trimmed, and counts go
 * through clampCount with their defaults and ranges.
 */
#include "search/search_arguments.h"

#include <cmath>

#include "common/text.h"

namespace zindlebot::search {

int clampCount(std::optional<double> value, int fallback, int low, int high) {
  if (!value) return fallback;
  // trunc cuts toward zero, so 2.9 becomes 2 and 0.99 becomes 0, which the low bound then lifts to
  // 1.
  const double cut = std::trunc(*value);
  // Compared as doubles first, so values far outside int range never reach a conversion.
  if (!(cut >= low)) return low;  // also NaN
  // Infinity and values like 1e300 stop here at `high`, before any cast to int.
  if (cut >= high) return high;
  return static_cast<int>(cut);
}

searchArguments readSearchArguments(const ToolArguments& args) {
  searchArguments a;
  a.query = std::string(trimSpace(stringArgument(args, "query").value_or("")));
  a.url = std::string(trimSpace(stringArgument(args, "url").value_or("")));
  a.maxResults = clampCount(numberArgument(args, "max_results"), 5, 1, 10);
  a.followLinks = boolArgument(args, "follow_links").value_or(false);
  a.maxPages = clampCount(numberArgument(args, "max_pages"), 5, 1, 12);
  a.sameHostOnly = boolArgument(args, "same_host_only").value_or(true);
  return a;
}

}  // namespace zindlebot::search

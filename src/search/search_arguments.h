#pragma once
/// Reading the web_search tool's arguments.

#include <string>

#include "common/tool_args.h"

namespace zindlebot::search {

struct searchArguments {
  std::string query;  ///< trimmed; empty when absent
  std::string url;    ///< trimmed; empty selects the web search
  int maxResults = 5;
  bool followLinks = false;
  int maxPages = 5;
  bool sameHostOnly = true;
};

/// Reads the arguments: a value of the wrong type counts as absent; counts are cut toward
/// zero and clamped (max_results 1-10, max_pages 1-12), however large or small.
searchArguments readSearchArguments(const ToolArguments& args);

/// `value` cut toward zero and clamped to [low, high]; `fallback` when absent.
int clampCount(std::optional<double> value, int fallback, int low, int high);

}  // namespace zindlebot::search

#pragma once
/// The web_search tool: a DuckDuckGo web search, or a search of one page and its links.

#include <string>

#include "common/error.h"
#include "common/tool_args.h"

namespace zindlebot::search {

/// Handles a web_search tool call. Arguments: "query" (required, trimmed), "url" (optional;
/// when given, the page is searched instead of the web), "max_results" (1-10, default 5),
/// "follow_links" (default false), "max_pages" (1-12, default 5), "same_host_only"
/// (default true). Arguments of the wrong type count as absent. The answer is one text;
/// failures are one-line errors ("query is required", fetch failures, ...).
Result<std::string> SearchInternet(const ToolArguments& args);

}  // namespace zindlebot::search

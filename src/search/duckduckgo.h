#pragma once
/// The web search: DuckDuckGo's HTML results page, fetched and read.

#include <boost/url/url.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zindlebot::search {

/// One web search result, all plain text.
struct searchResult {
  std::string Title;
  std::string URL;      ///< the target, unwrapped from DuckDuckGo's redirect link
  std::string Snippet;  ///< empty when the result has none
};

/// The environment variable that names the search endpoint, and its default.
inline constexpr const char* kDuckDuckGoURLVariable = "ZINDLEBOT_DUCKDUCKGO_URL";
inline constexpr const char* kDefaultDuckDuckGoURL = "https://html.duckduckgo.com";

/// The URL of the results page for `query`: the endpoint (`setting`, the variable's value;
/// null or blank for the default), which must be http or https with a host, an optional
/// port and nothing else, then "/html/?q=" and the form-encoded query.
Result<boost::urls::url> duckDuckGoSearchURL(const char* setting, std::string_view query);

/// Searches and lists up to `maxResults` results: "N web results for \"query\":" and then
/// for each its number, title, URL and snippet on lines of their own; or "No web results
/// found for \"query\"." when the page holds none. Fetch failures are returned unchanged.
Result<std::string> searchWeb(std::string_view query, int maxResults);

/// The results of a results page, at most `maxResults`, in page order. A result block
/// without a title link is skipped. Never fails.
std::vector<searchResult> parseDuckDuckGoResults(std::string_view html, int maxResults);

/// The target of a result link: the twice form-decoded "uddg" query value of a DuckDuckGo
/// redirect link, or `href` itself when it has none (or does not parse).
std::string normalizeDuckDuckGoURL(std::string_view href);

}  // namespace zindlebot::search

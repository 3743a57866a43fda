/*
 * Checks the web_search arguments in order: the query, then URL parsing, scheme and host. It then
 * hands off to a web search, a one-page search or a link-following search, and no fetch starts
 * before every check passes.
 */
#include "search/search.h"

#include "search/duckduckgo.h"
#include "search/page_search.h"
#include "search/search_arguments.h"
#include "search/url_text.h"

namespace zindlebot::search {

Result<std::string> SearchInternet(const ToolArguments& args) {
  const searchArguments a = readSearchArguments(args);
  if (a.query.empty()) return fail("query is required");
  if (a.url.empty()) return searchWeb(a.query, a.maxResults);
  auto url = parseURL(a.url);
  if (!url) return fail(url.error());
  if (url->scheme() != "http" && url->scheme() != "https") {
    return fail("only http and https URLs are allowed");
  }
  if (url->encoded_host_and_port().empty()) return fail("url must include a host");
  if (a.followLinks) {
    return searchSiteLinks(*url, a.query, a.maxResults, a.maxPages, a.sameHostOnly);
  }
  return searchPage(*url, a.query, a.maxResults);
}

}  // namespace zindlebot::search

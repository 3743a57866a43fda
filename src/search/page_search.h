#pragma once
/// Searching a page, and the pages it links to, for a query.

#include <boost/url/url.hpp>
#include <string>
#include <string_view>

#include "common/error.h"
#include "search/http_fetch.h"

namespace zindlebot::search {

/// Fetches a page (User-Agent "zindlebot-mcp/1.0") through `fetchHTTPWithURL`: its body
/// and the URL it was finally read from.
Result<FetchedPage> fetchPage(std::string_view urlText);

/// Lists up to `maxResults` snippets of `query` on the page at `url`; "No matches ..." when
/// there are none. Fetch failures are returned unchanged.
Result<std::string> searchPage(const boost::urls::url& url, std::string_view query, int maxResults);

/// Breadth-first from `start`: fetches up to `maxPages` pages and reports the first snippet
/// of each page that matches, until `maxResults` pages matched. Links are taken from each
/// page's final URL (only those on its host when `sameHostOnly`) until queue and visited
/// pages together reach 4 * `maxPages`. Pages that cannot be fetched are skipped, so this
/// never fails.
std::string searchSiteLinks(const boost::urls::url& start, std::string_view query, int maxResults,
                            int maxPages, bool sameHostOnly);

}  // namespace zindlebot::search

/*
 * Fetches pages over HTTP and finds query snippets in their text, either for one page or by a
 * breadth-first walk over links. Both searches go through fetchPage, pageText and findSnippets.
 * The walk also passes each page's body and final URL to extractLinks to grow its queue, and
 * formats one pageMatch per matching page.
 */
#include "search/page_search.h"

#include <fmt/format.h>

#include <deque>
#include <set>

#include "common/text.h"
#include "search/html_text.h"
#include "search/links.h"
#include "search/snippets.h"
#include "search/url_text.h"

namespace zindlebot::search {
namespace {

constexpr const char* kPageUserAgent = "zindlebot-mcp/1.0";

// One matching page: the URL as queued (not its final URL after redirects) and its first snippet.
struct pageMatch {
  std::string URL;
  std::string Snippet;
};

}  // namespace

Result<FetchedPage> fetchPage(std::string_view urlText) {
  auto url = parseURL(urlText);
  if (!url) return fail(url.error());
  return fetchHTTPWithURL(FetchRequest{*url, kPageUserAgent});
}

Result<std::string> searchPage(const boost::urls::url& url, std::string_view query,
                               int maxResults) {
  const std::string urlText(url.buffer());
  auto page = fetchPage(urlText);
  if (!page) return fail(page.error());
  std::vector<std::string> snippets =
      findSnippets(pageText(page->body), query, static_cast<size_t>(maxResults));
  if (snippets.empty()) {
    return fmt::format("No matches for {} found on {}.", quote(query), urlText);
  }
  std::string out =
      fmt::format("{} matches for {} on {}:\n", snippets.size(), quote(query), urlText);
  for (size_t i = 0; i < snippets.size(); ++i) {
    out += fmt::format("{}. {}\n", i + 1, snippets[i]);
  }
  // trimSpace drops the newline after the last numbered line.
  return std::string(trimSpace(out));
}

std::string searchSiteLinks(const boost::urls::url& start, std::string_view query, int maxResults,
                            int maxPages, bool sameHostOnly) {
  const std::string startText(start.buffer());
  const size_t resultLimit = static_cast<size_t>(maxResults);
  const size_t pageLimit = static_cast<size_t>(maxPages);
  std::deque<std::string> queue{startText};
  std::set<std::string> visited;
  std::vector<pageMatch> matches;

  // There are three stops: the queue runs out, maxPages pages have been taken, or maxResults pages
  // have matched. A limit of 0 ends the search before any fetch.
  while (!queue.empty() && visited.size() < pageLimit && matches.size() < resultLimit) {
    std::string current = std::move(queue.front());
    queue.pop_front();
    // The queue can hold duplicates, and they are skipped here. A page counts as visited before it
    // is fetched, so failed fetches use up maxPages.
    if (!visited.insert(current).second) continue;
    auto page = fetchPage(current);
    if (!page) continue;
    std::vector<std::string> found =
        findSnippets(pageText(page->body), query, resultLimit - matches.size());
    if (!found.empty()) matches.push_back(pageMatch{current, std::move(found.front())});
    // Stops before extracting links that no later page would use.
    if (visited.size() >= pageLimit || matches.size() >= resultLimit) break;

    auto finalURL = parseURL(page->finalURL);
    if (!finalURL) continue;
    // Links resolve against the final URL, so relative links on a redirected page point where that
    // page really is.
    for (const boost::urls::url& link : extractLinks(page->body, *finalURL)) {
      // Caps queued plus visited pages at 4 * maxPages. With maxPages 3, the queue stops growing
      // once queue and visited together reach 12.
      if (queue.size() + visited.size() >= 4 * pageLimit) break;
      if (sameHostOnly && !sameHost(*finalURL, link)) continue;
      std::string linkText(link.buffer());
      if (visited.contains(linkText)) continue;
      queue.push_back(std::move(linkText));
    }
  }

  if (matches.empty()) {
    return fmt::format("No matches for {} found in {} visited pages from {}.", quote(query),
                       visited.size(), startText);
  }
  std::string out = fmt::format("{} matches for {} in {} visited pages from {}:\n", matches.size(),
                                quote(query), visited.size(), startText);
  for (size_t i = 0; i < matches.size(); ++i) {
    out += fmt::format("{}. {}\n{}\n", i + 1, matches[i].URL, matches[i].Snippet);
  }
  return std::string(trimSpace(out));
}

}  // namespace zindlebot::search

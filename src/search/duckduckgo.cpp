/*
 * Builds the DuckDuckGo results URL from an environment setting and fetches it through the guarded
 * HTTP fetch. The page is then read with regular expressions into titled results. Each result
 * block is cut out first, and its title link and snippet are matched inside that block only, so a
 * snippet is never taken from a neighbouring result. Link targets are unwrapped from the
 * redirect's "uddg" parameter, and the results are formatted as numbered plain text.
 */
#include "search/duckduckgo.h"

#include <fmt/format.h>

#include <cstdlib>

#include "common/html_unescape.h"
#include "common/text.h"
#include "search/html_text.h"
#include "search/http_fetch.h"
#include "search/regex_scan.h"
#include "search/url_text.h"

namespace zindlebot::search {
namespace {

constexpr const char* kSearchUserAgent = "Mozilla/5.0 (compatible; zindlebot-mcp/1.0)";

const RE2& resultBlockPattern() {
  // A block runs from the result's opening div to the first place where two closing divs follow
  // each other with only white space between them. A block start with no such pair matches
  // nothing.
  static const auto re =
      compilePagePattern(R"re((?is)<div class="result results_links.*?</div>\s*</div>)re");
  return *re;
}

const RE2& titleLinkPattern() {
  static const auto re =
      compilePagePattern(R"re((?is)<a[^>]+class="result__a"[^>]+href="([^"]+)"[^>]*>(.*?)</a>)re");
  return *re;
}

const RE2& snippetLinkPattern() {
  static const auto re =
      compilePagePattern(R"re((?is)<a[^>]+class="result__snippet"[^>]*>(.*?)</a>)re");
  return *re;
}

// The first value of query parameter `key`, form-decoded; pairs that do not decode are
// passed over.
std::optional<std::string> firstQueryValue(std::string_view query, std::string_view key) {
  size_t start = 0;
  // The test is "<=", so an empty query, or one ending in "&", still yields one last empty pair;
  // after it start becomes size+1 and the loop ends. A pair with no "=" gets an empty value. A
  // matching name whose value fails to decode is passed over, and the search goes on to later
  // pairs.
  while (start <= query.size()) {
    size_t amp = std::min(query.find('&', start), query.size());
    std::string_view pair = query.substr(start, amp - start);
    start = amp + 1;
    size_t eq = pair.find('=');
    auto name = formDecode(pair.substr(0, eq));
    if (!name || *name != key) continue;
    auto value = formDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (value) return value;
  }
  return std::nullopt;
}

// Keeps group `wanted` of the first match only, since the callback returns false to stop, and
// group wanted+1 through `second` when asked. Index 0 of the match span is the whole match.
std::optional<std::string_view> firstMatchGroup(const RE2& re, std::string_view text, int groups,
                                                int wanted, std::string_view* second = nullptr) {
  std::optional<std::string_view> found;
  forEachMatch(re, text, groups, [&](std::span<const std::string_view> m) {
    found = m[wanted];
    if (second != nullptr) *second = m[wanted + 1];
    return false;
  });
  return found;
}

}  // namespace

Result<boost::urls::url> duckDuckGoSearchURL(const char* setting, std::string_view query) {
  std::string_view endpoint = setting == nullptr ? "" : trimSpace(setting);
  if (endpoint.empty()) endpoint = kDefaultDuckDuckGoURL;
  if (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  auto base = parseURL(endpoint);
  if (!base || (base->scheme() != "http" && base->scheme() != "https") || !base->has_authority() ||
      base->host_address().empty() || base->has_userinfo() || !base->path().empty() ||
      base->has_query() || base->has_fragment()) {
    return fail(std::string(kDuckDuckGoURLVariable) +
                " must be an http or https URL with only a host and an optional port, not " +
                quote(endpoint));
  }
  // The query is appended form-encoded, so "café & crème" becomes "caf%C3%A9+%26+cr%C3%A8me".
  return parseURL(std::string(base->buffer()) + "/html/?q=" + formEncode(query));
}

Result<std::string> searchWeb(std::string_view query, int maxResults) {
  auto url = duckDuckGoSearchURL(std::getenv(kDuckDuckGoURLVariable), query);
  if (!url) return fail(url.error());
  // fetchHTTP does not look at the Content-Type, so the results page is read whatever type the
  // server declares.
  auto body = fetchHTTP(FetchRequest{*url, kSearchUserAgent});
  if (!body) return fail(body.error());
  std::vector<searchResult> results = parseDuckDuckGoResults(*body, maxResults);
  if (results.empty()) return fmt::format("No web results found for {}.", quote(query));
  std::string out = fmt::format("{} web results for {}:\n", results.size(), quote(query));
  for (size_t i = 0; i < results.size(); ++i) {
    out += fmt::format("{}. {}\n{}\n{}\n", i + 1, results[i].Title, results[i].URL,
                       results[i].Snippet);
  }
  // Trimming drops the newline left after the last snippet, including an empty one.
  return std::string(trimSpace(out));
}

std::vector<searchResult> parseDuckDuckGoResults(std::string_view html, int maxResults) {
  std::vector<searchResult> results;
  forEachMatch(resultBlockPattern(), html, 0, [&](std::span<const std::string_view> block) {
    // Checked before any matching, so a maxResults of zero or less yields no results.
    if (static_cast<int>(results.size()) >= maxResults) return false;
    std::string_view content;
    auto href = firstMatchGroup(titleLinkPattern(), block[0], 2, 1, &content);
    if (!href) return true;
    auto snippet = firstMatchGroup(snippetLinkPattern(), block[0], 1, 1);
    results.push_back(searchResult{
        .Title = cleanupHTML(content),
        .URL = normalizeDuckDuckGoURL(unescapeHTML(*href)),
        .Snippet = snippet ? cleanupHTML(*snippet) : "",
    });
    // Returning false stops the scan as soon as the cap is reached.
    return static_cast<int>(results.size()) < maxResults;
  });
  return results;
}

std::string normalizeDuckDuckGoURL(std::string_view href) {
  auto parsed = parseURL(href);
  if (!parsed) return std::string(href);
  auto value = firstQueryValue(parsed->encoded_query(), "uddg");
  // An empty first "uddg" value keeps href as it is; later "uddg" pairs are not consulted.
  if (!value || value->empty()) return std::string(href);
  // The target is decoded a second time because it is itself encoded inside the parameter. When
  // that second decoding fails, the once-decoded value is returned.
  return formDecode(*value).value_or(*value);
}

}  // namespace zindlebot::search

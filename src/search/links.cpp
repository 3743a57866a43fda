/*
 * Pulls href values out of <a> tags with one regular expression. normalizeLink turns each into an
 * absolute http or https URL without fragment, and repeats are dropped while page order is kept.
 */
#include "search/links.h"

#include <unordered_set>

#include "common/html_unescape.h"
#include "common/text.h"
#include "search/regex_scan.h"
#include "search/url_text.h"

namespace zindlebot::search {
namespace {

const RE2& linkPattern() {
  // (?is) makes the match case-insensitive and lets [^>]+ span newlines. At least one character
  // must separate <a from href, and an empty quoted value does not match. The pattern is built
  // once, on first use.
  static const auto re = compilePagePattern(R"re((?is)<a[^>]+href\s*=\s*["']([^"']+)["'])re");
  return *re;
}

bool hasIgnoredScheme(std::string_view value) {
  std::string lowered = toLower(value);
  for (std::string_view prefix : {"mailto:", "tel:", "javascript:", "data:"}) {
    if (lowered.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::optional<boost::urls::url> normalizeLink(std::string_view href,
                                              const boost::urls::url_view& base) {
  // Decoding happens before the fragment and scheme checks, so &#35;top is dropped as #top.
  const std::string unescaped = unescapeHTML(href);
  std::string_view value = trimSpace(unescaped);
  if (value.empty() || value.starts_with('#') || hasIgnoredScheme(value)) return std::nullopt;
  auto reference = parseURL(value);
  if (!reference) return std::nullopt;
  try {
    boost::urls::url resolved;
    if (!boost::urls::resolve(base, *reference, resolved)) return std::nullopt;
    // The scheme is checked after resolving, so a relative reference takes the scheme of the base.
    // normalize_scheme lowercases HTTP.
    resolved.normalize_scheme();
    if (resolved.scheme() != "http" && resolved.scheme() != "https") return std::nullopt;
    resolved.remove_fragment();
    return resolved;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<boost::urls::url> extractLinks(std::string_view html,
                                           const boost::urls::url_view& base) {
  std::vector<boost::urls::url> links;
  std::unordered_set<std::string> seen;
  forEachMatch(linkPattern(), html, 1, [&](std::span<const std::string_view> match) {
    auto link = normalizeLink(match[1], base);
    // Duplicates are judged on the fragment-free text, so one and one#again count once.
    if (link && seen.insert(std::string(link->buffer())).second) {
      links.push_back(std::move(*link));
    }
    return true;
  });
  return links;
}

bool sameHost(const boost::urls::url_view& a, const boost::urls::url_view& b) {
  // host_address carries no port or scheme, so only the host text is compared.
  return equalFold(a.host_address(), b.host_address());
}

}  // namespace zindlebot::search

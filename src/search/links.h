#pragma once
/// Collecting the links of a page for the link-following search.

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace zindlebot::search {

/// The absolute http or https URL an href value points to from a page at `base`, without
/// its fragment; nullopt for empty and fragment-only values, mailto:, tel:, javascript:
/// and data: links, values that do not parse and other schemes. Character references in
/// the value are decoded first.
std::optional<boost::urls::url> normalizeLink(std::string_view href,
                                              const boost::urls::url_view& base);

/// The links of every <a href="..."> in `html`, normalised against `base`, distinct by URL
/// text, in order of first appearance.
std::vector<boost::urls::url> extractLinks(std::string_view html,
                                           const boost::urls::url_view& base);

/// True when both URLs name the same host, ignoring letter case, port and scheme.
bool sameHost(const boost::urls::url_view& a, const boost::urls::url_view& b);

}  // namespace zindlebot::search

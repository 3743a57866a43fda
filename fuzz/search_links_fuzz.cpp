// Normalises any input as an href and collects the links of any input page. Every link that
// comes back is absolute http or https without a fragment, and the links are distinct.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "search/links.h"
#include "search/url_text.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "search_links_fuzz: %s\n", what);
    std::abort();
  }
}

void checkLink(const boost::urls::url& link) {
  check(link.scheme() == "http" || link.scheme() == "https", "link is not http or https");
  check(!link.has_fragment(), "link keeps its fragment");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const boost::urls::url base =
      zindlebot::search::parseURL("https://example.com/a/c/page.html?q=1").value();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto link = zindlebot::search::normalizeLink(input, base)) checkLink(*link);
  std::set<std::string> seen;
  for (const auto& link : zindlebot::search::extractLinks(input, base)) {
    checkLink(link);
    check(seen.insert(std::string(link.buffer())).second, "a link is listed twice");
  }
  return 0;
}

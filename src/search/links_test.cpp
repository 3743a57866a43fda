/*
 * Tests link normalisation against a base that has a query and a fragment, link extraction from a
 * mix of tags, and host comparison.
 */
#include "search/links.h"

#include <gtest/gtest.h>

#include "search/url_text.h"

namespace zindlebot::search {
namespace {

// On a parse failure, this records the error and returns an empty URL so the remaining checks
// still run.
boost::urls::url parsed(const char* text) {
  auto url = parseURL(text);
  EXPECT_TRUE(url) << text;
  return url.value_or(boost::urls::url());
}

TEST(NormalizeLink, Table) {
  const boost::urls::url base = parsed("https://example.com/a/c/page.html?q=1#frag");
  // nullptr marks an href that must be rejected. Protocol-relative //cdn inherits https, and a
  // query-only reference keeps the base path but replaces ?q=1. The scheme is lowercased while the
  // host keeps its case.
  const std::pair<const char*, const char*> cases[] = {
      {"../b", "https://example.com/a/b"},
      {"../b#part", "https://example.com/a/b"},
      {"x?y=1&amp;z=2", "https://example.com/a/c/x?y=1&z=2"},  // decoded before resolving
      {"  /root  ", "https://example.com/root"},
      {"//cdn.example.net/s.js", "https://cdn.example.net/s.js"},
      {"?only=query", "https://example.com/a/c/page.html?only=query"},
      {"HTTP://Other.example/X", "http://Other.example/X"},
      {"http://example.com/a/./b/../c", "http://example.com/a/c"},
      {"/caf\u00e9", "https://example.com/caf%C3%A9"},  // raw UTF-8 in a page
      {"#top", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"mailto:a", nullptr},
      {"JavaScript:void(0)", nullptr},
      {"tel:123", nullptr},
      {"data:text/plain,x", nullptr},
      {"ftp://example.com/file", nullptr},
      {"http://exa mple.com/", nullptr},  // does not parse
      {"&#35;top", nullptr},              // "#top" once decoded
  };
  for (const auto& [href, want] : cases) {
    auto link = normalizeLink(href, base);
    if (want == nullptr) {
      // Prints what was produced, so an unexpected accept shows its URL.
      EXPECT_FALSE(link) << href << " gave " << (link ? std::string(link->buffer()) : "");
    } else {
      ASSERT_TRUE(link) << href;
      EXPECT_EQ(link->buffer(), want) << href;
    }
  }
}

TEST(ExtractLinks, DistinctInPageOrder) {
  // The trailing slash makes relative names resolve inside /dir/.
  const boost::urls::url base = parsed("http://example.com/dir/");
  // The cases are an upper-case tag with spaces around =, a repeat that differs only by fragment,
  // an <a> without href, a mailto link, a <link> tag and a newline inside the tag. Only three URLs
  // survive.
  const char* html =
      "<a href=\"one\">1</a>"
      "<A class='x' HREF = 'two'>2</A>"
      "<a href=\"one#again\">1 again</a>"
      "<a name=\"nohref\">no link</a>"
      "<a href=\"mailto:x@example.com\">mail</a>"
      "<link href=\"style.css\">"  // not an <a> tag
      "<a\nhref=\"/three\">3</a>";
  std::vector<std::string> got;
  for (const auto& link : extractLinks(html, base)) got.emplace_back(link.buffer());
  EXPECT_EQ(got,
            (std::vector<std::string>{"http://example.com/dir/one", "http://example.com/dir/two",
                                      "http://example.com/three"}));
}

TEST(SameHost, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  };
  // Port and scheme are ignored and subdomains differ. IP literals compare as text, so
  // neighbouring addresses differ.
  const Case cases[] = {
      {"http://example.com/a", "https://EXAMPLE.com:8443/b", true},
      {"http://example.com/", "http://www.example.com/", false},
      {"http://example.com/", "http://example.org/", false},
      {"http://[::1]:80/", "http://[::1]:81/", true},
      {"http://198.18.0.1:1/", "http://198.18.0.2:1/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameHost(parsed(c.a), parsed(c.b)), c.want) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace zindlebot::search

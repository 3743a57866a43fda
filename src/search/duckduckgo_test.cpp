/*
 * Checks the DuckDuckGo reader through its public functions only: against a saved results page, a
 * table of result links and a table of endpoint settings.
 */
#include "search/duckduckgo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zindlebot::search {
namespace {

std::string fixture(const char* name) {
  const std::string path = std::string(SEARCH_FIXTURES_DIR) + "/" + name;
  // Read in binary mode so the page's bytes reach the parser unchanged. The EXPECT flags a missing
  // or empty fixture by its path without leaving the helper, which must still return a string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_FALSE(content.str().empty()) << path;
  return content.str();
}

TEST(ParseDuckDuckGoResults, SavedResultsPage) {
  const std::string page = fixture("results.html");
  std::vector<searchResult> results = parseDuckDuckGoResults(page, 10);
  ASSERT_EQ(results.size(), 10u);
  EXPECT_EQ(results[0].Title, "Kernel & Tuning");
  EXPECT_EQ(results[0].URL, "https://example.com/one");
  // Text in the page is passed through literally, not filled in as a template.
  EXPECT_EQ(results[0].Snippet, "query was {{RAW_QUERY}}");
  // The block without a title link is skipped and does not count.
  EXPECT_EQ(results[1].Title, "Second result");
  EXPECT_EQ(results[1].Snippet, "");
  EXPECT_EQ(results[2].Title, "Third\u00a0result");  // no-break space trimmed at the end only
  EXPECT_EQ(results[2].URL, "https://example.com/a b");
  EXPECT_EQ(results[2].Snippet, "A bold snippet <3");
  EXPECT_EQ(results[3].URL, "https://example.org/direct?x=1&y=2");
  // The link with href before class is not a title link.
  EXPECT_EQ(results[4].Title, "Result 5");
  EXPECT_EQ(results[9].Title, "Result 10");

  EXPECT_EQ(parseDuckDuckGoResults(page, 2).size(), 2u);
  // The page holds 12 blocks with a title link. With a cap of 10 the scan stops early; with 100 it
  // reaches all of them.
  EXPECT_EQ(parseDuckDuckGoResults(page, 100).size(), 12u);
  EXPECT_TRUE(parseDuckDuckGoResults(fixture("results_empty.html"), 10).empty());
  // A block start with no pair of closing divs after it is not a block.
  EXPECT_TRUE(parseDuckDuckGoResults("<div class=\"result results_links", 10).empty());
}

TEST(NormalizeDuckDuckGoURL, Table) {
  // Each href is decoded twice: "%2520" becomes "%20" and then a space, and "%2525" becomes "%25"
  // and then "%". An empty first "uddg" keeps the whole href even though a second "uddg" follows.
  const std::pair<const char*, const char*> cases[] = {
      {"//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.com%2Fx&rut=1", "https://example.com/x"},
      {"//duckduckgo.com/l/?rut=1&uddg=https%3A%2F%2Fexample.com%2Fa%2520b",
       "https://example.com/a b"},
      {"/l/?uddg=a+b%2Bc", "a b c"},  // "+" is a space in both decodings
      {"/l/?uddg=100%2525", "100%"},
      {"/l/?uddg=bad%25zz", "bad%zz"},  // the second decoding fails: the first is kept
      {"/l/?uddg=&uddg=https%3A%2F%2Fsecond", "/l/?uddg=&uddg=https%3A%2F%2Fsecond"},
      {"/l/?other=1", "/l/?other=1"},
      {"https://example.org/direct?x=1&y=2", "https://example.org/direct?x=1&y=2"},
      {"not a url at all", "not a url at all"},
  };
  for (const auto& [href, want] : cases) {
    EXPECT_EQ(normalizeDuckDuckGoURL(href), want) << href;
  }
}

TEST(DuckDuckGoSearchURL, EndpointSetting) {
  struct Case {
    const char* setting;
    const char* want;  // nullptr: refused
  };
  // Every refused setting must name the variable in its error. An accepted endpoint keeps its
  // port. The query's UTF-8 bytes are percent-encoded, with "&" as "%26" and spaces as "+".
  const Case cases[] = {
      {nullptr, "https://html.duckduckgo.com/html/?q=caf%C3%A9+%26+cr%C3%A8me"},
      {"", "https://html.duckduckgo.com/html/?q=caf%C3%A9+%26+cr%C3%A8me"},
      {"http://198.18.0.1:8080", "http://198.18.0.1:8080/html/?q=caf%C3%A9+%26+cr%C3%A8me"},
      {" HTTP://search.example/ ", "http://search.example/html/?q=caf%C3%A9+%26+cr%C3%A8me"},
      {"ftp://search.example", nullptr},
      {"search.example", nullptr},
      {"http://search.example/path", nullptr},
      {"http://search.example?x=1", nullptr},
      {"http://user@search.example", nullptr},
      {"http://", nullptr},
  };
  for (const Case& c : cases) {
    auto url = duckDuckGoSearchURL(c.setting, "caf\u00e9 & cr\u00e8me");
    if (c.want == nullptr) {
      ASSERT_FALSE(url) << c.setting;
      EXPECT_NE(url.error().text().find("ZINDLEBOT_DUCKDUCKGO_URL"), std::string::npos);
    } else {
      // Streams "(unset)" in place of a null setting.
      ASSERT_TRUE(url) << (c.setting ? c.setting : "(unset)") << ": " << url.error().text();
      EXPECT_EQ(url->buffer(), c.want);
    }
  }
}

}  // namespace
}  // namespace zindlebot::search

/*
 * Runs SearchInternet end to end. One test checks refusals that need no network. The SearchTest
 * fixture moves the process into a private network, starts the Python fixture server once for the
 * suite, and points ZINDLEBOT_DUCKDUCKGO_URL at it, so web search, page search and link following
 * all fetch local pages. Answers are compared as whole strings.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "search/test_network.h"
#include "search/url_text.h"

namespace zindlebot::search {
namespace {

using testing::LocalServer;

ToolArguments arguments(std::initializer_list<std::pair<const std::string, json::Value>> items) {
  return ToolArguments(items);
}

// Folds success and failure into one string, errors prefixed "error: ", so each expectation is a
// single comparison.
std::string answer(const ToolArguments& args) {
  auto result = SearchInternet(args);
  return result ? *result : "error: " + result.error().text();
}

TEST(SearchInternet, RefusesBadArgumentsBeforeAnyFetch) {
  struct Case {
    ToolArguments args;
    std::string want;
  };
  const Case cases[] = {
      {arguments({}), "error: query is required"},
      {arguments({{"query", "   "}, {"url", "http://198.18.0.1/"}}), "error: query is required"},
      {arguments({{"query", 5.0}}), "error: query is required"},
      {arguments({{"query", "q"}, {"url", "example.com/path"}}),
       "error: only http and https URLs are allowed"},
      {arguments({{"query", "q"}, {"url", "ftp://example.com/"}}),
       "error: only http and https URLs are allowed"},
      {arguments({{"query", "q"}, {"url", "http://"}}), "error: url must include a host"},
      {arguments({{"query", "q"}, {"url", "http:///path"}}), "error: url must include a host"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(c.args), c.want);
  }
  std::string unparsable = answer(arguments({{"query", "q"}, {"url", "http://exa mple.com/"}}));
  // rfind(..., 0) == 0 is a prefix test; the parser's own message after the colon is not pinned
  // down.
  EXPECT_EQ(unparsable.rfind("error: parse \"http://exa mple.com/\": ", 0), 0u) << unparsable;
}

// The server and skip reason are static, so they are set once per suite; savedEndpoint_ belongs to
// each test.
class SearchTest : public ::testing::Test {
 protected:
  // Without the private network (for example, not root), a skip reason is recorded instead of
  // failing, and no server is started.
  static void SetUpTestSuite() {
    if (auto failure = testing::enterTestNetwork()) {
      skipReason_ = new std::string("no private network: " + *failure);
      return;
    }
    // release() hands ownership to the static pointer; TearDownTestSuite deletes it, and the
    // destructor kills and reaps the child.
    server_ = LocalServer::start().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Every test skips with the recorded reason. A null server after a successful network setup is
    // a hard failure.
    if (skipReason_ != nullptr) GTEST_SKIP() << *skipReason_;
    ASSERT_NE(server_, nullptr) << "the fixture server did not start";
    // The previous endpoint is kept so TearDown can restore or unset it, leaving the environment
    // as it was for later tests.
    const char* old = std::getenv("ZINDLEBOT_DUCKDUCKGO_URL");
    savedEndpoint_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("ZINDLEBOT_DUCKDUCKGO_URL", server_->url("").c_str(), 1);
  }
  void TearDown() override {
    if (savedEndpoint_) {
      setenv("ZINDLEBOT_DUCKDUCKGO_URL", savedEndpoint_->c_str(), 1);
    } else {
      unsetenv("ZINDLEBOT_DUCKDUCKGO_URL");
    }
  }

  static std::string url(const std::string& path) { return server_->url(path); }

  static inline LocalServer* server_ = nullptr;
  static inline std::string* skipReason_ = nullptr;
  std::optional<std::string> savedEndpoint_;
};

TEST_F(SearchTest, WebSearchListsResults) {
  // max_results 2 gives two entries. The text of the first entry carries the form-encoded query
  // the server received, which shows the query was trimmed before it was sent.
  EXPECT_EQ(answer(arguments({{"query", " kernel tuning "}, {"max_results", 2.0}})),
            "2 web results for \"kernel tuning\":\n"
            "1. Kernel & Tuning\n"
            "https://example.com/one\n"
            "query was q=kernel+tuning\n"
            "2. Second result\n"
            "https://example.com/two");
  // The query travels form-encoded.
  std::string text = answer(arguments({{"query", "caf\u00e9 & \"cr\u00e8me\""}, {"url", "  "}}));
  // Quotes in the query are escaped in the header line. The whitespace url counts as absent, so
  // this is a web search with the default 5 results.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "5 web results for \"caf\u00e9 & \\\"cr\u00e8me\\\"\":");
  // Non-ASCII letters travel as percent-encoded UTF-8 bytes and spaces as "+".
  EXPECT_NE(text.find("query was q=caf%C3%A9+%26+%22cr%C3%A8me%22\n"), std::string::npos) << text;
}

TEST_F(SearchTest, WebSearchClampsMaxResults) {
  // The same edge values as the clampCount test, read from the answer's header: 2.9 gives "2 web
  // results", and the string "7" gives the default 5.
  const std::pair<json::Value, const char*> cases[] = {
      {json::Value(), "5 web results"},       {json::Value(0.0), "1 web results"},
      {json::Value(-3.0), "1 web results"},   {json::Value(25.0), "10 web results"},
      {json::Value(2.9), "2 web results"},    {json::Value("7"), "5 web results"},
      {json::Value(1e300), "10 web results"},
  };
  for (const auto& [max, want] : cases) {
    ToolArguments args = arguments({{"query", "kernel"}});
    // A null json::Value marks the case where max_results is left out.
    if (!max.isNull()) args["max_results"] = max;
    std::string text = answer(args);
    EXPECT_EQ(text.substr(0, text.find(" for ")), want) << text;
  }
}

TEST_F(SearchTest, WebSearchEmptyAndFailedPages) {
  EXPECT_EQ(answer(arguments({{"query", "none"}})), "No web results found for \"none\".");
  EXPECT_EQ(answer(arguments({{"query", "fail"}})),
            "error: website returned 500 Internal Server Error");
  setenv("ZINDLEBOT_DUCKDUCKGO_URL", server_->url("127.0.0.1", "").c_str(), 1);
  EXPECT_EQ(answer(arguments({{"query", "kernel"}})),
            "error: refusing to fetch private or local address 127.0.0.1 for host \"127.0.0.1\"");
}

TEST_F(SearchTest, SinglePageSearch) {
  const std::string many = url("/site/a/many.html");
  const std::string all = "needle one. Needle two. NEEDLE three. needle four. needle five.";
  // All five hits sit in one short sentence, so each snippet is the whole text. Three are kept,
  // and the uppercase query matches every letter case.
  EXPECT_EQ(answer(arguments({{"query", "NEEDLE"}, {"url", many}, {"max_results", 3.0}})),
            "3 matches for \"NEEDLE\" on " + many + ":\n1. " + all + "\n2. " + all + "\n3. " + all);
  // The script and style on the start page hold the query; the visible text does not.
  const std::string index = url("/site/index.html");
  EXPECT_EQ(answer(arguments({{"query", "needle"}, {"url", index}})),
            "No matches for \"needle\" found on " + index + ".");
  // A page reached through a redirect is reported under the URL that was asked for.
  const std::string hop = url("/location?to=" + formEncode("/site/b/page4.html"));
  EXPECT_EQ(answer(arguments({{"query", "four"}, {"url", hop}})),
            "1 matches for \"four\" on " + hop + ":\n1. Needle number four.");
  // A JSON content type is refused rather than searched.
  EXPECT_EQ(answer(arguments({{"query", "x"}, {"url", url("/type?ct=application/json")}})),
            "error: unsupported content type \"application/json\"");
}

TEST_F(SearchTest, RefusedStartURLInBothModes) {
  // The same refused URL is an error for a single page. With follow_links it only counts as one
  // visited page without matches.
  const std::string local = server_->url("127.0.0.1", "/site/index.html");
  EXPECT_EQ(answer(arguments({{"query", "needle"}, {"url", local}})),
            "error: refusing to fetch private or local address 127.0.0.1 for host \"127.0.0.1\"");
  EXPECT_EQ(answer(arguments({{"query", "needle"}, {"url", local}, {"follow_links", true}})),
            "No matches for \"needle\" found in 1 visited pages from " + local + ".");
}

TEST_F(SearchTest, FollowsLinksBreadthFirstOnTheSameHost) {
  const std::string index = url("/site/index.html");
  // Each matching page gives one entry, its URL then its first snippet; page3's URL keeps its
  // query string.
  EXPECT_EQ(answer(arguments({{"query", "needle"},
                              {"url", index},
                              {"follow_links", true},
                              {"max_pages", 12.0},
                              {"max_results", 10.0}})),
            "3 matches for \"needle\" in 6 visited pages from " + index + ":\n" + "1. " +
                url("/site/a/page1.html") + "\nThe first NEEDLE is here. four\n" + "2. " +
                url("/site/b/page3.html?x=1&y=2") + "\nA needle on page three.\n" + "3. " +
                url("/site/b/page4.html") + "\nNeedle number four.");
}

TEST_F(SearchTest, FollowsLinksToOtherHostsWhenAllowed) {
  const std::string index = url("/site/index.html");
  EXPECT_EQ(answer(arguments({{"query", "needle"},
                              {"url", index},
                              {"follow_links", true},
                              {"max_pages", 12.0},
                              {"same_host_only", false}})),
            "4 matches for \"needle\" in 7 visited pages from " + index + ":\n" + "1. " +
                url("/site/a/page1.html") + "\nThe first NEEDLE is here. four\n" + "2. " +
                server_->url(testing::kOtherAddress, "/site/b/other.html") +
                "\nA needle on the other host.\n" + "3. " + url("/site/b/page3.html?x=1&y=2") +
                "\nA needle on page three.\n" + "4. " + url("/site/b/page4.html") +
                "\nNeedle number four.");
}

TEST_F(SearchTest, FollowLinksLimits) {
  const std::string index = url("/site/index.html");
  // One page: only the start page, its links never looked at.
  EXPECT_EQ(answer(arguments(
                {{"query", "needle"}, {"url", index}, {"follow_links", true}, {"max_pages", 1.0}})),
            "No matches for \"needle\" found in 1 visited pages from " + index + ".");
  // A page with five hits is one match, with its first snippet.
  const std::string many = url("/site/a/many.html");
  EXPECT_EQ(answer(arguments({{"query", "needle"}, {"url", many}, {"follow_links", true}})),
            "1 matches for \"needle\" in 1 visited pages from " + many + ":\n1. " + many +
                "\nneedle one. Needle two. NEEDLE three. needle four. needle five.");
  // Stops as soon as enough pages matched.
  EXPECT_EQ(
      answer(arguments(
          {{"query", "needle"}, {"url", index}, {"follow_links", true}, {"max_results", 1.0}})),
      "1 matches for \"needle\" in 2 visited pages from " + index + ":\n1. " +
          url("/site/a/page1.html") + "\nThe first NEEDLE is here. four");
}

// The start page redirects to another host: that host is the one followed, while the
// answer names the URLs as they were queued.
TEST_F(SearchTest, StartPageRedirectingToAnotherHost) {
  const std::string start =
      url("/location?to=" + formEncode(server_->url(testing::kOtherAddress, "/site/index.html")));
  // max_results 2 ends the walk after two matching pages; three were visited, counting the
  // redirecting start page.
  EXPECT_EQ(
      answer(arguments(
          {{"query", "needle"}, {"url", start}, {"follow_links", true}, {"max_results", 2.0}})),
      "2 matches for \"needle\" in 3 visited pages from " + start + ":\n" + "1. " +
          server_->url(testing::kOtherAddress, "/site/a/page1.html") +
          "\nThe first NEEDLE is here. four\n" + "2. " +
          server_->url(testing::kOtherAddress, "/site/b/other.html") +
          "\nA needle on the other host.");
}

}  // namespace
}  // namespace zindlebot::search

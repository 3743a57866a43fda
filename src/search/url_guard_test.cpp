/*
 * Checks validatePublicHTTPURL against a table of URLs with a fake resolver that has fixed
 * answers, and checks systemResolve on a literal and on a name under the reserved .invalid domain.
 * Each table case parses its text with parseURL, runs the guard on it, and then compares two
 * things: the exact refusal text (or success), and whether the resolver was called at all. That
 * pins both the verdict and the choice to look a name up.
 */
#include "search/url_guard.h"

#include <gtest/gtest.h>

#include <map>

#include "search/url_text.h"

namespace zindlebot::search {
namespace {

// A resolver with fixed answers that records every name it was asked for.
struct FakeResolver {
  // Host name to the address texts it resolves to. A name missing from the map fails like an
  // unknown host, while a name mapped to an empty list succeeds with no addresses, which the guard
  // must refuse on its own.
  std::map<std::string, std::vector<std::string>> answers;
  // Every host passed to the resolver, in order; the table test clears it before each case and
  // only checks whether it is empty.
  std::vector<std::string> asked;

  // The returned function captures this, so it must not be called once the FakeResolver is gone.
  Resolver resolver() {
    return [this](const std::string& host) -> Result<std::vector<IPAddress>> {
      asked.push_back(host);
      auto it = answers.find(host);
      // Error text without the host in front, as the Resolver contract asks; the guard prefixes
      // resolve "host": to it, which gives the nowhere.example expectation.
      if (it == answers.end()) return fail("lookup " + host + ": no such host");
      std::vector<IPAddress> out;
      // The parse result is dereferenced unchecked, so every answer text in the table must be a
      // valid IP literal.
      for (const std::string& text : it->second) out.push_back(*IPAddress::parse(text));
      return out;
    };
  }
};

// One row: the URL text, the exact refusal text expected, and whether the guard should have called
// the resolver.
struct Case {
  const char* url;
  const char* want;  // empty: allowed
  bool looksUp;
};

TEST(ValidatePublicHTTPURL, Table) {
  FakeResolver dns;
  dns.answers = {
      {"example.com", {"93.184.216.34", "2606:2800:220:1::1"}},
      {"localhost.example", {"198.18.0.7"}},
      {"mixed.example", {"93.184.216.34", "10.1.2.3"}},
      {"mapped.example", {"::ffff:192.168.1.1"}},
      {"v6private.example", {"2606:2800::1", "fd00::5"}},
      {"empty.example", {}},
  };
  const Case cases[] = {
      {"http://example.com/", "", true},
      {"HTTPS://example.com/path", "", true},  // the parser lower-cases the scheme
      {"http://localhost.example/", "", true},
      {"ftp://example.com/", "only http and https URLs are allowed", false},
      {"http:///path", "url must include a host", false},
      {"http://:8080/", "url must include a host", false},
      {"http://LOCALHOST./", "refusing to fetch local host \"LOCALHOST.\"", false},
      {"http://api.localhost:8080/", "refusing to fetch local host \"api.localhost\"", false},
      {"http://localhost/", "refusing to fetch local host \"localhost\"", false},
      {"http://127.0.0.1/",
       "refusing to fetch private or local address 127.0.0.1 for host \"127.0.0.1\"", false},
      {"http://[::1]:80/", "refusing to fetch private or local address ::1 for host \"::1\"",
       false},
      {"http://[::ffff:100.64.0.1]/",
       "refusing to fetch private or local address 100.64.0.1 for host \"::ffff:100.64.0.1\"",
       false},
      {"http://100.127.255.255/",
       "refusing to fetch private or local address 100.127.255.255 for host "
       "\"100.127.255.255\"",
       false},
      {"http://100.128.0.1/", "", false},
      {"http://198.18.0.1:8080/", "", false},
      {"http://mixed.example/",
       "refusing to fetch private or local address 10.1.2.3 for host \"mixed.example\"", true},
      {"http://mapped.example/",
       "refusing to fetch private or local address 192.168.1.1 for host \"mapped.example\"", true},
      {"http://v6private.example/",
       "refusing to fetch private or local address fd00::5 for host \"v6private.example\"", true},
      {"http://nowhere.example/",
       "resolve \"nowhere.example\": lookup nowhere.example: no such host", true},
      {"http://empty.example/", "resolve \"empty.example\": no addresses", true},
  };
  for (const Case& c : cases) {
    // A text that fails to parse is a broken table entry, not a guard result, so it stops the
    // test.
    auto url = parseURL(c.url);
    ASSERT_TRUE(url) << c.url;
    dns.asked.clear();
    Status status = validatePublicHTTPURL(*url, dns.resolver());
    if (*c.want == '\0') {
      EXPECT_TRUE(status) << c.url << ": " << status.error().text();
    } else {
      ASSERT_FALSE(status) << c.url;
      EXPECT_EQ(status.error().text(), c.want) << c.url;
    }
    // looksUp false for ftp, missing hosts, local names and literals proves those are decided
    // before any resolver call.
    EXPECT_EQ(!dns.asked.empty(), c.looksUp) << c.url;
  }
}

TEST(SystemResolve, LiteralAndUnknownNames) {
  // A literal passed to the system resolver comes back as exactly that one address.
  auto literal = systemResolve("198.18.0.1");
  ASSERT_TRUE(literal) << literal.error().text();
  ASSERT_EQ(literal->size(), 1u);
  EXPECT_EQ(formatIP(literal->front()), "198.18.0.1");

  auto unknown = systemResolve("name.invalid");
  ASSERT_FALSE(unknown);
  // Only the prefix is fixed; the rest is the system resolver's own message text.
  EXPECT_EQ(unknown.error().text().rfind("lookup name.invalid: ", 0), 0u) << unknown.error().text();
}

}  // namespace
}  // namespace zindlebot::search

/*
 * Table test of proxy choice: each case gives an environment, a URL and the expected proxy text,
 * where empty text means a direct connection.
 */
#include "search/proxy_env.h"

#include <gtest/gtest.h>

#include <map>

#include "search/url_text.h"

namespace zindlebot::search {
namespace {

struct Case {
  // Variables set for the case; every other name looks unset.
  std::map<std::string, std::string> env;
  const char* url;
  // Expected result; empty text means no proxy.
  const char* want;
};

TEST(ProxyFromEnvironment, Table) {
  // The cases cover the precedence of upper-case names, scheme matching in both directions, the
  // CGI guard and the loopback bypass. They also cover the NO_PROXY forms: *, names with
  // subdomains, leading-dot and *. patterns, spaced lists, ports against the scheme default, CIDR
  // ranges and IPv6 literals.
  const Case cases[] = {
      {{}, "http://example.com/", ""},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "http://example.com/", "http://proxy:3128"},
      {{{"http_proxy", "http://lower:3128"}}, "http://example.com/", "http://lower:3128"},
      {{{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:2"}},
       "http://example.com/",
       "http://upper:1"},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "https://example.com/", ""},
      {{{"HTTPS_PROXY", "http://secure:3128"}}, "https://example.com/", "http://secure:3128"},
      {{{"https_proxy", "http://secure:3128"}}, "http://example.com/", ""},
      // A CGI environment can carry a client's "Proxy:" header as HTTP_PROXY.
      {{{"HTTP_PROXY", "http://proxy:3128"}, {"REQUEST_METHOD", "GET"}}, "http://example.com/", ""},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "http://localhost/", ""},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "http://127.0.0.2/", ""},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "http://[::1]/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "*"}}, "http://example.com/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "http://example.com/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "http://www.Example.com/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "http://notexample.com/", "p:1"},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", ".example.com"}}, "http://example.com/", "p:1"},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "*.example.com"}}, "http://a.example.com/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"no_proxy", " other.org , example.com:8080"}},
       "http://example.com:8080/",
       ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "example.com:8080"}}, "http://example.com/", "p:1"},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "example.com:80"}}, "http://example.com/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "198.18.0.0/15"}}, "http://198.19.1.1/", ""},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "198.18.0.0/15"}}, "http://198.20.0.1/", "p:1"},
      {{{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "2001:db8::1"}}, "http://[2001:db8::1]/", ""},
  };
  for (const Case& c : cases) {
    auto url = parseURL(c.url);
    // ASSERT ends the test on an unparseable URL before it is dereferenced.
    ASSERT_TRUE(url) << c.url;
    // Looks names up in the case's map. The returned pointer stays valid as long as c.env, which
    // outlives the call.
    EnvLookup lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(proxyFromEnvironment(*url, lookup), c.want) << c.url;
  }
}

}  // namespace
}  // namespace zindlebot::search

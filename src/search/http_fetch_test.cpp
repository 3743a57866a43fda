/*
 * Exercises the guarded fetch end to end against a local fixture server inside a private test
 * network. The tests cover redirect limits, the guard on each hop, status and content-type
 * handling, the body cap, the headers sent, the time limit and the check of the connected address.
 * The server and network are set up once per suite; when the network cannot be entered, every test
 * is skipped with the reason. The TLS suite adds a second server with a test certificate and
 * points SSL_CERT_FILE at the test CA for each test.
 */
#include "search/http_fetch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "search/test_network.h"
#include "search/url_text.h"
#include "support/test_certificates.h"

namespace zindlebot::search {
namespace {

using testing::LocalServer;

class FetchTest : public ::testing::Test {
 protected:
  // A failure here is recorded rather than reported, so SetUp can skip each test with the same
  // reason instead of failing it.
  static void SetUpTestSuite() {
    if (auto failure = testing::enterTestNetwork()) {
      skipReason_ = new std::string("no private network: " + *failure);
      return;
    }
    // Released into a static raw pointer, so the server lives for the whole suite and is destroyed
    // only in TearDownTestSuite.
    server_ = LocalServer::start().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The skip comes first; a null server with no skip reason means start-up failed and is an
    // error.
    if (skipReason_ != nullptr) GTEST_SKIP() << *skipReason_;
    ASSERT_NE(server_, nullptr) << "the fixture server did not start";
  }

  static FetchRequest request(const std::string& url) {
    auto parsed = parseURL(url);
    EXPECT_TRUE(parsed) << url;
    // A URL that does not parse is flagged and replaced by an empty URL, so the test goes on and
    // fails at the fetch.
    return FetchRequest{parsed.value_or(boost::urls::url()), "zindlebot-test/1.0"};
  }
  static std::string url(const std::string& path) { return server_->url(path); }

  static inline LocalServer* server_ = nullptr;
  static inline std::string* skipReason_ = nullptr;
};

TEST_F(FetchTest, FollowsFourRedirectsAndRefusesTheFifth) {
  auto four = fetchHTTPWithURL(request(url("/redirect?n=4")));
  ASSERT_TRUE(four) << four.error().text();
  EXPECT_EQ(four->body, "<p>end of chain</p>");
  // The final URL belongs to the request that returned the body, the fifth one: n counts down from
  // 4 to 0.
  EXPECT_EQ(four->finalURL, url("/redirect?n=0"));

  // Traced: requests one to five get n=5 down to n=1, each a redirect, and the fifth redirect's
  // Location "/redirect?n=0" hits the limit of five requests.
  auto five = fetchHTTP(request(url("/redirect?n=5")));
  ASSERT_FALSE(five);
  // The refused redirect is named by its Location value exactly as the server sent it.
  EXPECT_EQ(five.error().text(), "Get \"/redirect?n=0\": too many redirects");
}

TEST_F(FetchTest, GuardRunsBeforeEveryRedirect) {
  struct Case {
    std::string to;
    std::string want;
  };
  // Each target is refused after one real request to the fixture server, so the error carries the
  // "Get" prefix and the target, unlike a refused start URL.
  const Case cases[] = {
      {"http://10.0.0.5/x",
       "Get \"http://10.0.0.5/x\": refusing to fetch private or local address 10.0.0.5 for "
       "host \"10.0.0.5\""},
      // The fixture server does listen on 127.0.0.1: only the guard stops this one.
      {server_->url("127.0.0.1", "/type"),
       "Get \"" + server_->url("127.0.0.1", "/type") +
           "\": refusing to fetch private or local address 127.0.0.1 for host \"127.0.0.1\""},
      {"http://api.localhost/",
       "Get \"http://api.localhost/\": refusing to fetch local host "
       "\"api.localhost\""},
      {"ftp://198.18.0.1/file",
       "Get \"ftp://198.18.0.1/file\": only http and https URLs are allowed"},
  };
  for (const Case& c : cases) {
    // The target is form-encoded, so its own ":", "/" and "?" travel inside the "to" parameter.
    auto result = fetchHTTP(request(url("/location?to=" + formEncode(c.to))));
    ASSERT_FALSE(result) << c.to;
    EXPECT_EQ(result.error().text(), c.want);
  }
}

TEST_F(FetchTest, FollowsALocationWrittenInRawUTF8) {
  // The server sends é in the Location as raw UTF-8. Resolving it percent-encodes the bytes, hence
  // "%C3%A9" in the final URL.
  auto page = fetchHTTPWithURL(request(url("/location?to=" + formEncode("/headers?x=\u00e9"))));
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(page->finalURL, url("/headers?x=%C3%A9"));
}

TEST_F(FetchTest, RefusedStartURLMakesNoRequest) {
  // The same loopback target as in the redirect case, but refused before any request, so the text
  // has no "Get" prefix.
  auto result = fetchHTTP(request(server_->url("127.0.0.1", "/type")));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "refusing to fetch private or local address 127.0.0.1 for host \"127.0.0.1\"");
}

TEST_F(FetchTest, StatusCodes) {
  // 204 is a 2xx status, so an empty body is a success.
  auto empty = fetchHTTP(request(url("/status?code=204")));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(*empty, "");

  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"/status?code=304", "website returned 304 Not Modified"},
      {"/nowhere", "website returned 404 Not Found"},
      {"/status?code=500", "website returned 500 Internal Server Error"},
      {"/location?to=", "website returned 302 Found"},  // a redirect without a Location
  };
  for (const Case& c : cases) {
    auto result = fetchHTTP(request(url(c.path)));
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error().text(), c.want);
  }
}

TEST_F(FetchTest, BodyIsCutAtTwoMebibytesAfterDecoding) {
  // 3145728 bytes is 3 MiB. The body is cut to kMaxBodyBytes, 2097152, without an error.
  auto big = fetchHTTPWithURL(request(url("/big?size=3145728")));
  ASSERT_TRUE(big) << big.error().text();
  ASSERT_EQ(big->body.size(), kMaxBodyBytes);
  EXPECT_EQ(big->body.substr(0, 18), "<p>0123456789</p>\n");

  // 3 MiB that travel as a few KiB of gzip: the limit counts the decoded bytes.
  auto zipped = fetchHTTP(request(url("/gzip?size=3145728")));
  ASSERT_TRUE(zipped) << zipped.error().text();
  ASSERT_EQ(zipped->size(), kMaxBodyBytes);
  // The gzip body repeats "abcdefghij". 2097152 leaves a remainder of 2 when divided by 10, so the
  // last ten bytes kept start at "c": "cdefghijab".
  EXPECT_EQ(zipped->substr(kMaxBodyBytes - 10), "cdefghijab");

  auto small = fetchHTTP(request(url("/gzip?size=25")));
  ASSERT_TRUE(small) << small.error().text();
  // 25 bytes: two full runs of ten, then "abcde", which checks that a small gzip body decodes
  // whole.
  EXPECT_EQ(*small, "abcdefghijabcdefghijabcde");
}

TEST_F(FetchTest, ContentTypes) {
  struct Case {
    std::string query;  // ct parameter, or nothing for no header
    std::optional<std::string> error;
  };
  // The missing header and the empty ct value both pass, since only a non-empty Content-Type is
  // checked.
  const Case cases[] = {
      {"?ct=" + formEncode("TEXT/HTML; charset=UTF-8"), std::nullopt},
      {"?ct=text/plain", std::nullopt},
      {"", std::nullopt},
      {"?ct=", std::nullopt},
      {"?ct=" + formEncode("application/xhtml+xml"),
       "unsupported content type \"application/xhtml+xml\""},
      {"?ct=application/json", "unsupported content type \"application/json\""},
  };
  for (const Case& c : cases) {
    auto page = fetchHTTPWithURL(request(url("/type" + c.query)));
    if (c.error) {
      ASSERT_FALSE(page) << c.query;
      EXPECT_EQ(page.error().text(), *c.error);
    } else {
      ASSERT_TRUE(page) << c.query << ": " << page.error().text();
      EXPECT_EQ(page->body, "typed page");
    }
    // The search-engine fetch takes any content type.
    auto any = fetchHTTP(request(url("/type" + c.query)));
    EXPECT_TRUE(any) << c.query;
  }
}

TEST_F(FetchTest, SendsOnlyItsOwnHeadersAndARefererOnRedirects) {
  // The /headers page returns the request headers as its body, one per line, so the test reads
  // them from the fetched text.
  auto direct = fetchHTTP(request(url("/headers")));
  ASSERT_TRUE(direct) << direct.error().text();
  EXPECT_NE(direct->find("User-Agent: zindlebot-test/1.0\n"), std::string::npos) << *direct;
  EXPECT_NE(direct->find("Accept-Encoding: gzip\n"), std::string::npos) << *direct;
  // No Accept header is sent, and a first request carries no Referer.
  EXPECT_EQ(direct->find("Accept:"), std::string::npos) << *direct;
  EXPECT_EQ(direct->find("Referer:"), std::string::npos) << *direct;

  auto redirected = fetchHTTP(request(url("/location?to=/headers")));
  ASSERT_TRUE(redirected) << redirected.error().text();
  EXPECT_NE(redirected->find("User-Agent: zindlebot-test/1.0\n"), std::string::npos);
  // The Referer is the redirecting URL in full, including its query.
  EXPECT_NE(redirected->find("Referer: " + url("/location?to=/headers") + "\n"), std::string::npos)
      << *redirected;
}

TEST_F(FetchTest, TimeLimitEndsASlowServer) {
  FetchSettings settings;
  // The 500 ms deadline ends the exchange during the server's delay. The cause keeps the "Get"
  // prefix and the URL of the request in flight.
  settings.timeLimit = std::chrono::milliseconds(500);
  auto result = fetchHTTP(request(url("/slow?delay=30")), settings);
  ASSERT_FALSE(result);
  const std::string prefix = "Get \"" + url("/slow?delay=30") + "\": ";
  EXPECT_EQ(result.error().text().substr(0, prefix.size()), prefix);
  EXPECT_NE(result.error().text().find("timed out"), std::string::npos) << result.error().text();
}

// The guard's lookup says public, the connection's own lookup says loopback: the address
// actually connected to is checked too.
TEST_F(FetchTest, NameThatRebindsToLoopbackIsRefusedAtConnect) {
  FetchSettings settings;
  // The stub answers only the two test names and fails any other lookup, so the guard sees a
  // public address for both. Only the check at connect time can tell them apart.
  settings.resolve = [](const std::string& host) -> Result<std::vector<IPAddress>> {
    if (host == "rebind.test" || host == "public.test") {
      return std::vector<IPAddress>{*IPAddress::parse(testing::kPublicAddress)};
    }
    return fail("unexpected lookup of " + host);
  };
  // Control: a name that connects where the guard was told it would.
  auto control = fetchHTTP(request(server_->url("public.test", "/type")), settings);
  ASSERT_TRUE(control) << control.error().text();
  EXPECT_EQ(*control, "typed page");

  auto rebound = fetchHTTP(request(server_->url("rebind.test", "/type")), settings);
  ASSERT_FALSE(rebound);
  // The refusal from the connected-address check is worded like the guard's and names the host
  // from the URL.
  EXPECT_EQ(rebound.error().text(),
            "Get \"" + server_->url("rebind.test", "/type") +
                "\": refusing to fetch private or local address 127.0.0.1 for host "
                "\"rebind.test\"");
}

// A test CA and a certificate for the first test address; the client trusts the CA only
// through SSL_CERT_FILE.
class TLSFetchTest : public FetchTest {
 protected:
  static void SetUpTestSuite() {
    FetchTest::SetUpTestSuite();
    if (skipReason_ != nullptr) return;
    // The certificate names the first test address as an IP, so the TLS URL uses that address
    // rather than a host name.
    certificates_ =
        new zindlebot::testing::TestCertificates(std::string("IP:") + testing::kPublicAddress);
    // On failure tlsServer_ stays null, and each test's SetUp then fails its assertion.
    if (!certificates_->ok()) return;
    tlsServer_ = LocalServer::start(
                     {"--tls", certificates_->serverCertificate(), certificates_->serverKey()})
                     .release();
  }
  static void TearDownTestSuite() {
    delete tlsServer_;
    tlsServer_ = nullptr;
    delete certificates_;
    certificates_ = nullptr;
    FetchTest::TearDownTestSuite();
  }
  void SetUp() override {
    FetchTest::SetUp();
    // The base SetUp may have skipped the test; returning here keeps a skipped test from asserting
    // on the TLS server.
    if (IsSkipped()) return;
    ASSERT_NE(tlsServer_, nullptr) << "the TLS fixture server did not start";
    const char* old = std::getenv("SSL_CERT_FILE");
    savedCertFile_ = old ? std::optional<std::string>(old) : std::nullopt;
    // The old value is saved before being overwritten, so TearDown can restore it or remove the
    // variable and keep the change out of other suites.
    setenv("SSL_CERT_FILE", certificates_->ca().c_str(), 1);
  }
  void TearDown() override {
    if (savedCertFile_) {
      setenv("SSL_CERT_FILE", savedCertFile_->c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
  }

  static inline LocalServer* tlsServer_ = nullptr;
  static inline zindlebot::testing::TestCertificates* certificates_ = nullptr;
  std::optional<std::string> savedCertFile_;
};

TEST_F(TLSFetchTest, VerifiesTheServerAgainstTheTrustedCA) {
  const std::string secure = tlsServer_->url("/headers");
  auto page = fetchHTTP(request(secure));
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_NE(page->find("User-Agent: zindlebot-test/1.0\n"), std::string::npos);

  // Unset inside the test; TearDown still restores the saved value afterwards.
  unsetenv("SSL_CERT_FILE");  // the system roots do not know the test CA
  auto untrusted = fetchHTTP(request(secure));
  ASSERT_FALSE(untrusted);
  // rfind from position 0 checks that the text begins with the prefix.
  EXPECT_EQ(untrusted.error().text().rfind("Get \"" + secure + "\": ", 0), 0u);
  EXPECT_NE(untrusted.error().text().find("certificate"), std::string::npos)
      << untrusted.error().text();
}

TEST_F(TLSFetchTest, NoRefererFromHTTPSToHTTP) {
  // The redirecting server is TLS and the target is plain HTTP, so the step is https to http and
  // no Referer is sent.
  auto down = fetchHTTP(request(tlsServer_->url("/location?to=" + formEncode(url("/headers")))));
  ASSERT_TRUE(down) << down.error().text();
  EXPECT_EQ(down->find("Referer:"), std::string::npos) << *down;

  const std::string from = url("/location?to=" + formEncode(tlsServer_->url("/headers")));
  auto up = fetchHTTP(request(from));
  ASSERT_TRUE(up) << up.error().text();
  // A step from http to https keeps the Referer with the full redirecting URL.
  EXPECT_NE(up->find("Referer: " + from + "\n"), std::string::npos) << *up;
}

}  // namespace
}  // namespace zindlebot::search

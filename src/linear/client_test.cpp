/*
 * Tests the Linear client against a FakeLinear HTTP server. They check the exact request sent, the
 * decoding of issues and teams, gzip, the one-line error for each failure path, timeouts, refused
 * connections, redirects, header safety, the endpoint variable, proxies and TLS verification. A
 * private Secret Service instance backs the stored-key tests, which read the entry back with
 * secret-tool to see what was actually stored.
 */
#include "linear/client.h"

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/process.h"
#include "secretstore/secretstore.h"
#include "support/fake_linear.h"
#include "support/scoped_env.h"
#include "support/secret_service.h"
#include "support/test_certificates.h"

namespace zindlebot::linear {
namespace {

using testing::FakeLinear;
using testing::ScopedEnv;

constexpr char kKey[] = "lin_api_TESTKEY123";

// The issue query as it must go over the wire, JSON-escaped by hand.
constexpr char kIssueQueryJSON[] =
    "\"query Issue($id: String!) {\\n  issue(id: $id) {\\n    id\\n    identifier\\n    "
    "number\\n    title\\n    url\\n    description\\n    branchName\\n    team { id key name "
    "}\\n  }\\n}\"";

// A full issue answer in which every field has a distinct value, so a mixed-up field would show.
constexpr char kIssueData[] =
    R"({"data":{"issue":{"id":"a1b2","identifier":"LUMA-12","number":12,"title":"Fix <login>",)"
    R"("url":"https://linear.app/x/issue/LUMA-12","description":"Line one\nline two",)"
    R"("branchName":"tavres/luma-12-fix-login","team":{"id":"t1","key":"LUMA","name":"Lumacot"}}}})";

// Only the body is set; every other response field keeps FakeLinear::Response's defaults.
FakeLinear::Response json200(std::string body) {
  FakeLinear::Response r;
  r.body = std::move(body);
  return r;
}

class LinearClientTest : public ::testing::Test {
 protected:
  // Starts the fake endpoint and a client pointed at it.
  Client clientFor(const std::map<std::string, FakeLinear::Response>& routes,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a Client.
    Status started = server_.start(routes);
    EXPECT_TRUE(started) << started.error().text();
    Result<Client> client = New(kKey, HTTPSettings{server_.url(), timeout});
    EXPECT_TRUE(client);
    return *client;
  }

  FakeLinear server_;
};

TEST_F(LinearClientTest, GetIssueSendsTheExactRequestAndDecodesTheIssue) {
  Client client = clientFor({{"/graphql", json200(kIssueData)}});
  // The id is padded on both sides; the body check below shows only "LUMA-12" was sent.
  Result<Issue> issue = client.GetIssue("  LUMA-12 \n");
  ASSERT_TRUE(issue) << issue.error().text();
  EXPECT_EQ(issue->ID, "a1b2");
  EXPECT_EQ(issue->Identifier, "LUMA-12");
  EXPECT_EQ(issue->Number, 12);
  EXPECT_EQ(issue->Title, "Fix <login>");
  EXPECT_EQ(issue->URL, "https://linear.app/x/issue/LUMA-12");
  EXPECT_EQ(issue->Description, "Line one\nline two");
  EXPECT_EQ(issue->BranchName, "tavres/luma-12-fix-login");
  EXPECT_EQ(issue->Team.ID, "t1");
  EXPECT_EQ(issue->Team.Key, "LUMA");
  EXPECT_EQ(issue->Team.Name, "Lumacot");

  std::vector<FakeLinear::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/graphql");
  // The header holds the key alone, with no scheme word in front of it.
  EXPECT_EQ(requests[0].header("Authorization"), kKey);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body,
            std::string("{\"query\":") + kIssueQueryJSON + ",\"variables\":{\"id\":\"LUMA-12\"}}");
}

TEST_F(LinearClientTest, ListTeamsSendsNullVariablesAndKeepsTheOrderReceived) {
  Client client = clientFor({{"/graphql", json200(R"({"data":{"teams":{"nodes":[
      {"id":"2","key":"ZED","name":"Zed team"},{"id":"1","key":"ABC","name":"Abc team"}]}}})")}});
  Result<std::vector<Team>> teams = client.ListTeams();
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(teams->size(), 2u);
  // ZED comes first as the server sent it, so no sorting happens.
  EXPECT_EQ((*teams)[0].Key, "ZED");
  EXPECT_EQ((*teams)[1].Name, "Abc team");

  std::vector<FakeLinear::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"query":"query Teams { teams { nodes { id key name } } }","variables":null})");
}

TEST_F(LinearClientTest, AGzipAnswerIsDecoded) {
  FakeLinear::Response compressed = json200(kIssueData);
  // The body goes out compressed; success shows the client offered gzip and decompressed the
  // answer.
  compressed.gzip = true;
  Client client = clientFor({{"/graphql", compressed}});
  Result<Issue> issue = client.GetIssue("LUMA-12");
  ASSERT_TRUE(issue) << issue.error().text();
  EXPECT_EQ(issue->Title, "Fix <login>");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(server_.requests()[0].header("Accept-Encoding").value_or("").find("gzip"),
            std::string::npos);
}

struct FailureCase {
  std::string name;
  FakeLinear::Response response;
  std::string id;
  std::string expected;  ///< the error text, or its beginning when `prefixOnly`
  bool prefixOnly = false;
};

// Builds the expected text with the same parser the client uses, so the cases do not hard-code the
// parser's wording.
std::string decoderError(std::string_view body) {
  Result<json::Value> parsed = json::parseFirst(body, json::NumberMode::ExactText);
  return parsed ? "<parses>" : parsed.error().text();
}

// Every field of the answer is set, including status, reason and Content-Type, for the failure
// cases.
FakeLinear::Response answer(int status, std::string reason, std::string body,
                            std::string contentType = "application/json") {
  FakeLinear::Response r;
  r.status = status;
  r.reason = std::move(reason);
  r.body = std::move(body);
  r.headers = {{"Content-Type", std::move(contentType)}};
  return r;
}

TEST_F(LinearClientTest, EveryFailureGivesItsOneLineError) {
  const std::string html = "<html><body>502 Bad Gateway</body></html>";
  FakeLinear::Response cut = json200(kIssueData);
  // A declared length above the real body makes the transfer end early.
  cut.declaredLength = 5000;
  // A 17 MiB string body exceeds the 16777216-byte limit named in the expected error.
  FakeLinear::Response huge = json200("\"" + std::string(17 * 1024 * 1024, 'x') + "\"");

  // The first three cases show the body is parsed before the status is looked at: even a 502 HTML
  // page reports the parser's error.
  const std::vector<FailureCase> cases = {
      {"error page that is not JSON", answer(502, "Bad Gateway", html, "text/html"), "LUMA-1",
       decoderError(html)},
      {"200 with a body that is not JSON", answer(200, "OK", "not json"), "LUMA-1",
       decoderError("not json")},
      {"empty body", answer(200, "OK", ""), "LUMA-1", decoderError("")},
      {"401 with JSON", answer(401, "Unauthorized", R"({"errors":[{"message":"bad key"}]})"),
       "LUMA-1", "Linear returned HTTP 401 Unauthorized"},
      {"errors together with data",
       answer(200, "OK",
              R"({"errors":[{"message":"first"},{"message":"second"}],)"
              R"("data":{"issue":{"id":"x"}}})"),
       "LUMA-1", "Linear error: first"},
      {"null data", answer(200, "OK", R"({"data":null})"), "LUMA-1", "Linear returned no data"},
      {"absent data", answer(200, "OK", R"({"extensions":{}})"), "LUMA-1",
       "Linear returned no data"},
      {"JSON null answer", answer(200, "OK", "null"), "LUMA-1", "Linear returned no data"},
      {"null issue keeps the id as given", answer(200, "OK", R"({"data":{"issue":null}})"),
       " LUMA-404 ", "Linear issue not found:  LUMA-404 "},
      {"missing issue", answer(200, "OK", R"({"data":{}})"), "LUMA-9",
       "Linear issue not found: LUMA-9"},
      {"number that is not an integer",
       answer(200, "OK", R"({"data":{"issue":{"id":"x","number":12.5}}})"), "LUMA-1",
       "decode Linear response: data.issue.number is 12.5, not an integer that fits 64 bits"},
      {"number past 64 bits",
       answer(200, "OK", R"({"data":{"issue":{"id":"x","number":9223372036854775808}}})"), "LUMA-1",
       "decode Linear response: data.issue.number is 9223372036854775808, not an integer that "
       "fits 64 bits"},
      {"title of the wrong type", answer(200, "OK", R"({"data":{"issue":{"id":"x","title":5}}})"),
       "LUMA-1", "decode Linear response: data.issue.title is a number, not a string"},
      {"errors not a list", answer(200, "OK", R"({"errors":"boom"})"), "LUMA-1",
       "decode Linear response: errors is a string, not a list"},
      {"body cut short", cut, "LUMA-1", "Linear request: transfer closed", true},
      {"huge body", huge, "LUMA-1", "Linear request: response body is larger than 16777216 bytes"},
  };
  // Each case gets its own path on one server, and its client points at that path.
  std::map<std::string, FakeLinear::Response> routes;
  for (size_t i = 0; i < cases.size(); ++i) routes["/case" + std::to_string(i)] = cases[i].response;
  ASSERT_TRUE(server_.start(routes));
  for (size_t i = 0; i < cases.size(); ++i) {
    const FailureCase& c = cases[i];
    SCOPED_TRACE(c.name);
    Result<Client> client = New(kKey, HTTPSettings{server_.url("/case" + std::to_string(i))});
    ASSERT_TRUE(client);
    Result<Issue> issue = client->GetIssue(c.id);
    ASSERT_FALSE(issue);
    const std::string& text = issue.error().text();
    // Transport messages come from the HTTP library and can end with varying detail, so only their
    // start is compared.
    if (c.prefixOnly) {
      EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    } else {
      EXPECT_EQ(text, c.expected);
    }
    // Every error must fit on one line and must never repeat the API key.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
  }
}

TEST_F(LinearClientTest, ASlowServerIsCutOffAtTheTimeLimit) {
  FakeLinear::Response slow = json200(kIssueData);
  slow.delaySeconds = 30;
  // 300 ms against a 30-second delay, so the time limit ends the request long before the answer.
  Client client = clientFor({{"/graphql", slow}}, std::chrono::milliseconds(300));
  Result<Issue> issue = client.GetIssue("LUMA-12");
  ASSERT_FALSE(issue);
  EXPECT_EQ(issue.error().text().rfind("Linear request: Operation timed out", 0), 0u)
      << issue.error().text();
}

TEST_F(LinearClientTest, NoServerIsATransportError) {
  // Take a free port from a server that is then gone.
  std::string url;
  {
    // The server is destroyed at the end of the block, so nothing listens on its port any more.
    FakeLinear gone;
    ASSERT_TRUE(gone.start({}));
    url = gone.url();
  }
  Result<Client> client = New(kKey, HTTPSettings{url});
  ASSERT_TRUE(client);
  Result<std::vector<Team>> teams = client->ListTeams();
  ASSERT_FALSE(teams);
  EXPECT_EQ(teams.error().text().rfind("Linear request: ", 0), 0u) << teams.error().text();
}

TEST_F(LinearClientTest, TheKeyIsNotSentOnToAnotherHost) {
  FakeLinear::Response moved = answer(307, "Temporary Redirect", "");
  // The redirect sends the client to /moved through the Location header.
  moved.headers.push_back({"Location", "http://localhost:{port}/moved"});
  Client client =
      clientFor({{"/graphql", moved}, {"/moved", json200(R"({"data":{"teams":{"nodes":[]}}})")}});
  Result<std::vector<Team>> teams = client.ListTeams();
  ASSERT_TRUE(teams) << teams.error().text();
  std::vector<FakeLinear::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), kKey);
  EXPECT_EQ(requests[1].path, "/moved");
  // The first request carries the key; the followed request to /moved carries no Authorization
  // header.
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

TEST_F(LinearClientTest, AKeyThatWouldBreakTheHeaderIsRefusedBeforeSending) {
  ASSERT_TRUE(server_.start({{"/graphql", json200(kIssueData)}}));
  // New accepts the key, trimming only the outer spaces, so the CR/LF inside survives to the send
  // step.
  Result<Client> client = New("  abc\r\nX-Injected: 1  ", HTTPSettings{server_.url()});
  ASSERT_TRUE(client);
  Result<Issue> issue = client->GetIssue("LUMA-12");
  ASSERT_FALSE(issue);
  EXPECT_EQ(issue.error().text(),
            "Linear API key holds a character that is not allowed in an HTTP header");
  // The refusal happens before any connection, so the server saw nothing.
  EXPECT_TRUE(server_.requests().empty());
}

TEST(LinearNew, AKeyOfOnlyWhiteSpaceIsRefused) {
  // Includes a non-ASCII space, which trimSpace also removes.
  for (std::string_view key : {"", "   ", "\t\n \u3000"}) {
    Result<Client> client = New(key);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), "Linear API key is required");
  }
}

TEST(LinearSettings, TheEndpointComesFromTheEnvironmentWithLinearAsDefault) {
  {
    ScopedEnv unset("ZINDLEBOT_LINEAR_API_URL", std::nullopt);
    EXPECT_EQ(DefaultHTTPSettings().endpoint, "https://api.linear.app/graphql");
  }
  {
    ScopedEnv empty("ZINDLEBOT_LINEAR_API_URL", "");
    EXPECT_EQ(DefaultHTTPSettings().endpoint, "https://api.linear.app/graphql");
  }
  ScopedEnv set("ZINDLEBOT_LINEAR_API_URL", "http://127.0.0.1:9/graphql");
  EXPECT_EQ(DefaultHTTPSettings().endpoint, "http://127.0.0.1:9/graphql");
  // The timeout does not depend on the environment.
  EXPECT_EQ(DefaultHTTPSettings().timeout, std::chrono::seconds(20));
}

TEST_F(LinearClientTest, RequestsGoThroughTheProxyOfTheEnvironment) {
  ASSERT_TRUE(server_.start({{"/graphql", json200(R"({"data":{"teams":{"nodes":[]}}})")}}));
  // The proxy is the fake server itself; both no_proxy spellings are cleared so nothing bypasses
  // it.
  ScopedEnv proxy("http_proxy", server_.url(""));
  ScopedEnv noProxy("no_proxy", std::nullopt);
  ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
  // A .invalid host cannot resolve, so success shows the request went through the proxy.
  ScopedEnv endpoint("ZINDLEBOT_LINEAR_API_URL", "http://linear.invalid/graphql");
  Result<Client> client = New(kKey);
  ASSERT_TRUE(client);
  Result<std::vector<Team>> teams = client->ListTeams();
  ASSERT_TRUE(teams) << teams.error().text();
  std::vector<FakeLinear::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // A proxied plain-HTTP request names the absolute URL as its path.
  EXPECT_EQ(requests[0].path, "http://linear.invalid/graphql");
  EXPECT_EQ(requests[0].header("Authorization"), kKey);
}

TEST(LinearTLS, TheServerCertificateIsVerified) {
  testing::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok()) << certificates.error();
  FakeLinear server;
  ASSERT_TRUE(
      server.start({{"/graphql", json200(R"({"data":{"teams":{"nodes":[]}}})")}}, &certificates));
  Result<Client> client = New(kKey, HTTPSettings{server.url()});
  ASSERT_TRUE(client);
  {
    // The system roots do not know the test CA.
    ScopedEnv untrusted("SSL_CERT_FILE", std::nullopt);
    Result<std::vector<Team>> refused = client->ListTeams();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text().rfind("Linear request: SSL certificate problem", 0), 0u)
        << refused.error().text();
  }
  // Pointing at the test CA makes the same client succeed; the server then records exactly one
  // request.
  ScopedEnv trusted("SSL_CERT_FILE", certificates.ca());
  Result<std::vector<Team>> teams = client->ListTeams();
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), kKey);
}

// The stored key, through a private Secret Service.
class StoredKeyTest : public ::testing::Test {
 protected:
  // Each test starts its own Secret Service, so stored entries do not carry over between tests.
  void SetUp() override {
    Status started = secrets_.start();
    ASSERT_TRUE(started) << started.error().text();
  }

  static std::string rawStoredKey() {
    ProcessRun run = runProcess(
        {"secret-tool", "lookup", "service", "zindlebot-mcp", "account", "linear-api-key"});
    return run.error ? "<none>" : run.output.out;
  }

  testing::SecretService secrets_;
};

TEST_F(StoredKeyTest, SaveAPIKeyStoresTheTrimmedKeyAndRefusesABlankOne) {
  ASSERT_TRUE(SaveAPIKey("  lin_api_pasted \n"));
  EXPECT_EQ(rawStoredKey(), "lin_api_pasted");

  Status blank = SaveAPIKey(" \t\n ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "Linear API key is empty");
  // The blank save stored nothing, so the earlier key is still there.
  EXPECT_EQ(rawStoredKey(), "lin_api_pasted");
}

TEST_F(StoredKeyTest, NewFromSecretStoreUsesTheStoredKeyInTheHeader) {
  ASSERT_TRUE(SaveAPIKey(kKey));
  FakeLinear server;
  ASSERT_TRUE(server.start({{"/graphql", json200(R"({"data":{"teams":{"nodes":[]}}})")}}));
  // NewFromSecretStore takes its endpoint from the environment, so the variable is what points it
  // at the fake server.
  ScopedEnv endpoint("ZINDLEBOT_LINEAR_API_URL", server.url());
  Result<Client> client = NewFromSecretStore();
  ASSERT_TRUE(client) << client.error().text();
  ASSERT_TRUE(client->ListTeams());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), kKey);
}

TEST_F(StoredKeyTest, AMissingOrBlankEntryIsNotStored) {
  const std::string notStored =
      "Linear API key is not stored; run zindlebot-mcp linear-store-api-key";
  // Nothing has been saved yet, so the lookup finds no entry.
  Result<Client> missing = NewFromSecretStore();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), notStored);

  const secretstore::Entry& entry = secretstore::LinearAPIKeyEntry();
  for (std::string_view blank : {"", "  \n"}) {
    // Written through secretstore directly, because SaveAPIKey would refuse a blank key.
    ASSERT_TRUE(secretstore::Store(entry.label, blank, entry.attributes));
    Result<Client> client = NewFromSecretStore();
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), notStored);
  }
}

TEST_F(StoredKeyTest, ASecretToolMissingFromPathIsPassedOn) {
  testing::TempDir emptyBin;
  // An empty PATH directory hides secret-tool. Both lookup and store then fail with the same
  // message, which NewFromSecretStore passes on unchanged.
  ScopedEnv path("PATH", emptyBin.path());
  Result<Client> client = NewFromSecretStore();
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "secret-tool is required for Secret Service storage");
  Status saved = SaveAPIKey(kKey);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "secret-tool is required for Secret Service storage");
}

}  // namespace
}  // namespace zindlebot::linear

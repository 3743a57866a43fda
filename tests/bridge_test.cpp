// The bridge subcommand end to end: our binary as the bridge and as its child server, an
// independent WebSocket server (Python's websockets) as the XiaoZhi endpoint.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "gtest/gtest.h"
#include "support/mcp_messages.h"
#include "support/program.h"
#include "support/secret_service.h"
#include "support/test_certificates.h"
#include "support/ws_endpoint.h"

namespace zindlebot::testing {
namespace {

using namespace std::chrono_literals;

// Embedded in every endpoint URL; expectNoSecret checks that this text never shows up in a
// bridge's log.
const std::string kToken = "Tok3n-s3cret-42";
// Policy line logged at start without --allow-dev-mutations. Waiting for it means the child server
// is running and the bridge is ready to relay.
const std::string kFourTools =
    "bridge policy: allowed tools=zindlebot_ping,dev_linear_list_teams,dev_project_resolve,"
    "dev_linear_start_ticket allow_dev_mutations=false";
// The same line with --allow-dev-mutations: one more tool allowed, and the flag reported as true.
const std::string kFiveTools =
    "bridge policy: allowed tools=zindlebot_ping,dev_linear_list_teams,dev_project_resolve,"
    "dev_linear_start_ticket,dev_linear_finish_ticket allow_dev_mutations=true";

// The endpoint's URL with the token, as the Android app shows it.
std::string endpointURL(const WsEndpoint& endpoint, const std::string& scheme = "ws",
                        const std::string& host = "127.0.0.1") {
  // Built through the endpoint helper, so the scheme and host can differ from the defaults, as the
  // TLS tests need.
  return endpoint.url("/mcp/?token=" + kToken, scheme, host);
}

/// The bridge under test, with its standard error collected.
class Bridge {
 public:
  // Runs our binary's bridge subcommand in a Session; args follow the subcommand, and env holds
  // the environment changes given to the Session.
  Bridge(const std::vector<std::string>& args, const EnvChanges& env) {
    std::vector<std::string> argv = {programPath(), "bridge"};
    argv.insert(argv.end(), args.begin(), args.end());
    session_ = std::make_unique<Session>(argv, env);
  }

  /// Waits until the log holds `text`; false after `limit`.
  bool waitForLog(const std::string& text, std::chrono::milliseconds limit = 20s) {
    // Polls the collected standard error every 10ms. A miss records a failure with the whole log
    // and returns false, so callers can ASSERT on the result.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no log line \"" << text << "\" in:\n" << log();
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::string log() { return session_->errorOutput(); }
  // Sends the raw signal to the bridge's pid. The tests expect SIGINT and SIGTERM to end it with
  // exit status 0.
  void signal(int number) { kill(session_->pid(), number); }
  int wait(std::chrono::milliseconds limit = 20s) { return session_->wait(limit); }
  pid_t pid() const { return session_->pid(); }

  /// The bridge's child processes.
  std::vector<pid_t> children() const {
    // Reads the Linux /proc children list of the bridge's main thread, whose task id equals the
    // pid, so only direct children of that thread are listed.
    std::ifstream file("/proc/" + std::to_string(pid()) + "/task/" + std::to_string(pid()) +
                       "/children");
    std::vector<pid_t> pids;
    // The file holds pids separated by white space; a file that cannot be read gives an empty
    // list.
    for (pid_t child; file >> child;) {
      pids.push_back(child);
    }
    return pids;
  }

  size_t openDescriptors() const {
    size_t count = 0;
    // One entry in /proc/pid/fd per open descriptor, so counts taken between reconnect attempts
    // show whether an attempt left anything open.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid()) + "/fd")) {
      ++count;
    }
    return count;
  }

 private:
  std::unique_ptr<Session> session_;
};

// kill with signal 0 checks for the process without sending anything. Only ESRCH counts as gone,
// so a child that has exited but is not yet reaped still counts as present.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Concatenates the request text: method goes in unescaped, and params must already be JSON.
// request(2, "tools/list") gives {"jsonrpc":"2.0","id":2,"method":"tools/list"}.
std::string request(int id, const std::string& method, const std::string& params = "") {
  std::string text =
      R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + "\"";
  if (!params.empty()) {
    text += R"(,"params":)" + params;
  }
  return text + "}";
}

// Names from result.tools in the order the answer lists them. A missing result or tools array
// gives an empty list, so a wrong answer shows as a mismatch instead of a crash.
std::vector<std::string> toolNames(const json::Value& answer) {
  std::vector<std::string> names;
  const json::Value* result = answer.find("result");
  const json::Value* tools = result != nullptr ? result->find("tools") : nullptr;
  if (tools != nullptr && tools->array() != nullptr) {
    for (const json::Value& tool : *tools->array()) {
      names.push_back(memberText(tool, "name"));
    }
  }
  return names;
}

// error.code as JSON text, such as -32602, or empty when the answer has no error.
std::string errorCode(const json::Value& answer) {
  const json::Value* error = answer.find("error");
  return error != nullptr ? memberJSON(*error, "code") : "";
}

std::string errorMessage(const json::Value& answer) {
  const json::Value* error = answer.find("error");
  return error != nullptr ? memberText(*error, "message") : "";
}

// Text of the first content item of a tool result, or empty when there is none.
std::string firstText(const json::Value& answer) {
  const json::Value* result = answer.find("result");
  const json::Value* content = result != nullptr ? result->find("content") : nullptr;
  if (content == nullptr || content->array() == nullptr || content->array()->empty()) {
    return "";
  }
  return memberText(content->array()->front(), "text");
}

/// The fixture's options for serving wss with the test certificate.
std::vector<std::string> tlsOptions(const TestCertificates& certificates) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(certificates.ok()) << certificates.error();
  return {"--tls", certificates.serverCertificate(), certificates.serverKey()};
}

class BridgeTest : public ::testing::Test {
 protected:
  // One Secret Service for the whole suite, held by pointer from the first test to the last; tests
  // clear the stored URL instead of restarting the service.
  static void SetUpTestSuite() {
    service_ = new SecretService();
    Status started = service_->start();
    ASSERT_TRUE(started.has_value()) << started.error().text();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  // Clearing after every test keeps a URL stored by one test from being dialled by the next.
  void TearDown() override { clearStoredURL(); }

  /// The environment of a bridge: the private Secret Service and the test CA.
  static EnvChanges env(EnvChanges extra = {}) {
    // The service's own changes come first, and the extra entries are appended after them.
    EnvChanges changes = service_->environment();
    changes.insert(changes.end(), extra.begin(), extra.end());
    return changes;
  }

  static void storeURL(const std::string& url) {
    // Stores through secret-tool directly, under the attributes the bridge reads, with the URL on
    // standard input.
    ProgramRun stored = run({"secret-tool", "store", "--label", "test", "service", "zindlebot-mcp",
                             "account", "xiaozhi-mcp-url"},
                            url, env());
    ASSERT_EQ(stored.status, 0) << stored.err;
  }
  static void clearStoredURL() {
    // The result is not checked, so clearing when nothing was stored does not fail the test.
    run({"secret-tool", "clear", "service", "zindlebot-mcp", "account", "xiaozhi-mcp-url"}, {},
        env());
  }

  /// Every bridge log: the token and the endpoint URL never appear in it.
  static void expectNoSecret(const std::string& log) {
    // Checks both the token and the path-and-query marker, so neither the token nor the full URL
    // may show in a log.
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    EXPECT_EQ(log.find("/mcp/?"), std::string::npos) << log;
  }

  static SecretService* service_;
};

SecretService* BridgeTest::service_ = nullptr;

TEST_F(BridgeTest, StartChecksAreFatal) {
  // Each start check ends the program with status 1, exactly one line on standard error and
  // nothing on standard output, with no connection tried.
  const std::string missing =
      "missing XiaoZhi MCP URL; run zindlebot-mcp xiaozhi-store-url or pass --ws\n";
  const std::string scheme = "XiaoZhi MCP URL must start with ws:// or wss://\n";
  const std::string token = "XiaoZhi MCP URL must be the full Android app URL including token\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  };
  // A blank flag counts as not given and falls back to the store, which is empty here. The
  // single-dash -ws= form is accepted, and an empty first token is refused even when a later token
  // is present.
  const Case cases[] = {
      {"nothing given or stored", {}, missing},
      {"blank flag, nothing stored", {"--ws", " \t "}, missing},
      {"https", {"--ws", "https://h/mcp?token=" + kToken}, scheme},
      {"no query", {"-ws=wss://h/mcp"}, token},
      {"empty token", {"--ws", "wss://h/mcp?token="}, token},
      {"empty first token", {"--ws", "wss://h/mcp?token=&token=" + kToken}, token},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"bridge"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun ran = runProgram(args, {}, env());
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.out, "");
  }
}

TEST_F(BridgeTest, StoreToolMissingIsFatalEvenWithTheFlag) {
  TempDir emptyPath;
  // An empty PATH hides secret-tool. The bridge refuses to start without it, even when --ws
  // supplies the URL.
  ProgramRun ran = runProgram({"bridge", "--ws", "ws://127.0.0.1:1/mcp/?token=" + kToken}, {},
                              env({{"PATH", emptyPath.path()}}));
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "secret-tool is required for Secret Service storage\n");
}

TEST_F(BridgeTest, FlagErrorsAndHelp) {
  ProgramRun help = runProgram({"bridge", "-h"}, {}, env());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.err.find("full XiaoZhi MCP WebSocket URL from the Android app"), std::string::npos)
      << help.err;
  ProgramRun bad = runProgram({"bridge", "--nope"}, {}, env());
  // Status 2 marks a flag error, apart from the status 1 of failed start checks.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("flag provided but not defined: -nope"), std::string::npos) << bad.err;
}

TEST_F(BridgeTest, RelaysThroughThePolicy) {
  WsEndpoint endpoint;
  Bridge bridge({"--ws", endpointURL(endpoint)}, env());
  json::Value connected = endpoint.expect("connected");
  // Only the headers of a plain upgrade request: no user agent, no extensions, no cookies.
  EXPECT_EQ(json::write(*connected.find("headers")),
            R"(["connection","host","sec-websocket-key","sec-websocket-version","upgrade"])");
  // Per the order checked next, the policy line comes after the connection and the child's start.
  ASSERT_TRUE(bridge.waitForLog(kFourTools));
  EXPECT_NE(bridge.log().find("connected to XiaoZhi MCP endpoint\nstarted local MCP server: " +
                              programPath() + " serve\n" + kFourTools + "\n"),
            std::string::npos)
      << bridge.log();

  endpoint.sendText(request(1, "initialize",
                            R"({"protocolVersion":"2024-11-05","capabilities":{},)"
                            R"("clientInfo":{"name":"xiaozhi","version":"1"}})"));
  json::Value initialized = endpoint.message();
  EXPECT_EQ(memberJSON(initialized, "id"), "1");
  EXPECT_NE(initialized.find("result"), nullptr) << json::write(initialized);

  endpoint.sendText(request(2, "tools/list"));
  // tools/list answers are cut down to the allowed tools and keep the child's order, which differs
  // from the order of the policy line.
  EXPECT_EQ(toolNames(endpoint.message()),
            (std::vector<std::string>{"zindlebot_ping", "dev_linear_start_ticket",
                                      "dev_linear_list_teams", "dev_project_resolve"}));

  // The same call as a binary message is handled like text.
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    std::string call = request(3, "tools/call", R"({"name":"zindlebot_ping","arguments":{}})");
    binary ? endpoint.sendBinary(call) : endpoint.sendText(call);
    json::Value greeting = endpoint.message();
    EXPECT_EQ(memberJSON(greeting, "id"), "3");
    EXPECT_FALSE(firstText(greeting).empty()) << json::write(greeting);
  }

  // A tool outside the policy is refused by the bridge itself, with invalid-params -32602 and the
  // request's id, and never reaches the child.
  endpoint.sendText(request(4, "tools/call", R"({"name":"web_search","arguments":{"query":"x"}})"));
  json::Value refused = endpoint.message();
  EXPECT_EQ(memberJSON(refused, "id"), "4");
  EXPECT_EQ(errorCode(refused), "-32602");
  EXPECT_EQ(errorMessage(refused), "Tool is not allowed through the XiaoZhi bridge: web_search");

  endpoint.sendText("not json\nat all");
  json::Value invalid = endpoint.message();
  // Unparseable input gets the parse error -32700, with no id since none could be read.
  EXPECT_EQ(errorCode(invalid), "-32700");
  EXPECT_EQ(errorMessage(invalid), "Invalid JSON frame");
  EXPECT_EQ(invalid.find("id"), nullptr);

  // Pings are answered inside the read, with the same data.
  endpoint.command({{"op", "ping"}, {"data", "are you there"}});
  // The endpoint sends a ping; the pong must carry the same data.
  EXPECT_EQ(memberText(endpoint.expect("pong"), "data"), "are you there");

  // A close frame is answered with the same code and ends the attempt; the next attempt has
  // a new connection and a new child.
  std::vector<pid_t> firstChildren = bridge.children();
  endpoint.command({{"op", "close"}, {"code", 4001}, {"reason", "bye"}});
  json::Value closed = endpoint.expect("closed");
  // rcvd_close true means the bridge sent a close frame back, and its code echoes 4001.
  EXPECT_EQ(closed.find("rcvd_close")->boolean(), true);
  EXPECT_EQ(memberJSON(closed, "code"), "4001");
  ASSERT_TRUE(
      bridge.waitForLog("connection ended: read websocket: close frame received: code "
                        "4001\nreconnecting in 1s (attempt 1)\n"));
  // n counts the connections the endpoint has seen, so 2 is the reconnect.
  EXPECT_EQ(memberJSON(endpoint.expect("connected"), "n"), "2");
  ASSERT_EQ(firstChildren.size(), 1u);
  // The ended attempt's child is not left running.
  EXPECT_TRUE(processGone(firstChildren[0]));
  endpoint.sendText(request(5, "tools/call", R"({"name":"zindlebot_ping","arguments":{}})"));
  EXPECT_EQ(memberJSON(endpoint.message(), "id"), "5");

  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
  expectNoSecret(bridge.log());
}

TEST_F(BridgeTest, SecureEndpointWithMutationsDebugAndAudit) {
  TestCertificates certificates;
  // The endpoint serves wss with the test certificate. SSL_CERT_FILE lets the bridge trust the
  // test CA, and localhost is a name the certificate covers.
  WsEndpoint endpoint(tlsOptions(certificates));
  Bridge bridge({"--ws", endpointURL(endpoint, "wss", "localhost"), "--allow-dev-mutations",
                 "--debug", "--audit"},
                env({{"SSL_CERT_FILE", certificates.ca()}}));
  endpoint.expect("connected");
  // --allow-dev-mutations adds the fifth tool to the policy.
  ASSERT_TRUE(bridge.waitForLog(kFiveTools));

  endpoint.sendText(request(2, "tools/list"));
  EXPECT_EQ(toolNames(endpoint.message()),
            (std::vector<std::string>{"zindlebot_ping", "dev_linear_start_ticket",
                                      "dev_linear_list_teams", "dev_project_resolve",
                                      "dev_linear_finish_ticket"}));
  endpoint.sendText(request(3, "tools/call", R"({"name":"zindlebot_ping","arguments":{}})"));
  EXPECT_FALSE(firstText(endpoint.message()).empty());
  endpoint.sendText("{oops");
  EXPECT_EQ(errorCode(endpoint.message()), "-32700");

  // The bridge's own answer to the refusal is logged last, so once it appears the debug and audit
  // lines of the earlier frames are in the log too.
  ASSERT_TRUE(bridge.waitForLog(">> bridge-policy "));
  std::string log = bridge.log();
  // --debug logs each frame with its direction, << ws from the endpoint and >> mcp to the child.
  // The JSON is written again, so key order differs from what was sent.
  EXPECT_NE(log.find("<< ws {\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"tools/list\"}\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(">> mcp {\"id\":3,"), std::string::npos) << log;
  // --audit adds one line per frame with its JSON-RPC kind, id and direction; for the refusal,
  // bytes_in=5 is the length of {oops.
  EXPECT_NE(log.find("bridge audit: jsonrpc=request id=\"2\" method=\"tools/list\" dir=ws->mcp"),
            std::string::npos)
      << log;
  // A refusal: what came, its audit line, and what the bridge answered itself.
  EXPECT_NE(log.find("<< ws {oops\n"
                     "bridge audit: jsonrpc=unknown dir=ws->mcp bytes_in=5 forward=false "
                     "denied=true deny_code=-32700 deny_message=\"Invalid JSON frame\"\n"
                     ">> bridge-policy {\"error\":{\"code\":-32700,\"message\":\"Invalid JSON "
                     "frame\"},\"jsonrpc\":\"2.0\"}\n"),
            std::string::npos)
      << log;

  // SIGINT stops the bridge the same way SIGTERM does.
  bridge.signal(SIGINT);
  EXPECT_EQ(bridge.wait(), 0);
  expectNoSecret(bridge.log());
}

TEST_F(BridgeTest, UntrustedCertificatesAreRefused) {
  TestCertificates certificates;
  struct Case {
    std::string name;
    std::string host;
    EnvChanges env;
  };
  const Case cases[] = {
      {"unknown authority", "localhost", {}},
      {"name not in the certificate", "127.0.0.2", {{"SSL_CERT_FILE", certificates.ca()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = tlsOptions(certificates);
    options.insert(options.end(), {"--host", c.host});
    WsEndpoint endpoint(options);
    // --reconnect=false turns the first dial failure into exit status 1 instead of a retry.
    ProgramRun ran =
        runProgram({"bridge", "--reconnect=false", "--ws", endpointURL(endpoint, "wss", c.host)},
                   {}, env(c.env));
    EXPECT_EQ(ran.status, 1);
    // Only the prefix and the verify failure are fixed; the rest is the TLS library's own text.
    EXPECT_EQ(ran.err.rfind("websocket dial failed: tls handshake: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find("certificate verify failed"), std::string::npos) << ran.err;
    expectNoSecret(ran.err);
  }
}

TEST_F(BridgeTest, AuthenticationRefusalEndsTheBridge) {
  // 401 and 403 with these reason phrases end the bridge with status 1 on the first attempt, even
  // though reconnecting is on.
  for (const std::string status : {"401 Unauthorized", "403 Forbidden"}) {
    SCOPED_TRACE(status);
    WsEndpoint endpoint({"--refuse", status});
    ProgramRun ran = runProgram({"bridge", "--ws", endpointURL(endpoint)}, {}, env(), 30s);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "websocket dial failed: websocket handshake: The WebSocket handshake was declined "
              "by the remote peer; status=" +
                  status + "\n");
    endpoint.expect("refused");
  }
}

TEST_F(BridgeTest, OtherRefusalsAreRetriedWithGrowingWaits) {
  // A 401 with a different reason phrase is retried, so the whole status line decides, not only
  // the code.
  WsEndpoint endpoint({"--refuse", "401 Token Expired"});
  Bridge bridge({"--ws", endpointURL(endpoint)}, env());
  const std::string ended =
      "connection ended: websocket dial failed: websocket handshake: The WebSocket handshake was "
      "declined by the remote peer; status=401 Token Expired\n";
  ASSERT_TRUE(bridge.waitForLog(ended + "reconnecting in 1s (attempt 1)\n"));
  // Descriptor count after the first failure, compared with the count after the second.
  size_t descriptors = bridge.openDescriptors();
  ASSERT_TRUE(bridge.waitForLog(ended + "reconnecting in 2s (attempt 2)\n"));
  // Each attempt gives back all it opened.
  EXPECT_EQ(bridge.openDescriptors(), descriptors);
  // No child is running during a retry wait after a refused handshake.
  EXPECT_TRUE(bridge.children().empty());
  endpoint.expect("refused");
  endpoint.expect("refused");

  // A stop during the wait ends the bridge at once, with nothing more logged.
  std::string before = bridge.log();
  // A stop during the 2s wait must end the bridge within 1.5s and log nothing more.
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(1500ms), 0);
  EXPECT_EQ(bridge.log(), before);
  expectNoSecret(bridge.log());
}

TEST_F(BridgeTest, WithoutReconnectTheFirstFailureIsFatal) {
  // A port nobody listens on: the endpoint's own, once it has gone.
  std::string url;
  {
    // The port is freed when the endpoint leaves scope; the sleep gives the listener time to close
    // before the dial.
    WsEndpoint gone;
    url = endpointURL(gone);
  }
  std::this_thread::sleep_for(200ms);
  ProgramRun ran = runProgram({"bridge", "--reconnect=false", "--ws", url}, {}, env());
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "websocket dial failed: connect: Connection refused\n");

  // A URL without a host passes the start checks and fails at the dial.
  ProgramRun opaque =
      runProgram({"bridge", "--reconnect=false", "--ws", "ws:opaque?token=" + kToken}, {}, env());
  // ws:opaque has a scheme and a token but no host, so it passes the start checks and fails only
  // at the dial.
  EXPECT_EQ(opaque.status, 1);
  EXPECT_EQ(opaque.err, "websocket dial failed: URL has no host\n");
}

TEST_F(BridgeTest, StoredURLAndTheFlag) {
  WsEndpoint stored;
  WsEndpoint flagged;
  // Stored with white space around it, which Lookup trims away.
  storeURL("  " + endpointURL(stored) + "\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    WsEndpoint* dialled;
  };
  // The flag overrides the store, and a blank flag falls back to it.
  const Case cases[] = {
      {"stored only", {}, &stored},
      {"flag wins", {"--ws", endpointURL(flagged)}, &flagged},
      {"blank flag", {"--ws", "  "}, &stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bridge bridge(c.args, env());
    c.dialled->expect("connected");
    ASSERT_TRUE(bridge.waitForLog(kFourTools));
    bridge.signal(SIGTERM);
    EXPECT_EQ(bridge.wait(), 0);
    // The endpoint sees the connection close after SIGTERM.
    c.dialled->expect("closed");
    expectNoSecret(bridge.log());
  }
}

TEST_F(BridgeTest, UpperCaseSchemeIsDialledLowerCase) {
  WsEndpoint endpoint;
  std::string url = endpointURL(endpoint);
  // Replaces ws with WS; the upper-case scheme still passes the start check and connects.
  url.replace(0, 2, "WS");
  Bridge bridge({"--ws", url}, env());
  endpoint.expect("connected");
  ASSERT_TRUE(bridge.waitForLog(kFourTools));
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
}

TEST_F(BridgeTest, InterruptWhileRelayingKillsTheChildWithoutCloseFrame) {
  WsEndpoint endpoint;
  Bridge bridge({"--ws", endpointURL(endpoint)}, env());
  endpoint.expect("connected");
  ASSERT_TRUE(bridge.waitForLog(kFourTools));
  endpoint.sendText(request(1, "ping"));
  EXPECT_EQ(memberJSON(endpoint.message(), "id"), "1");
  std::vector<pid_t> children = bridge.children();
  ASSERT_EQ(children.size(), 1u);

  // Snapshot before the signals; stopping must add nothing to the log.
  std::string before = bridge.log();
  // Signals after the first change nothing: the bridge still ends its own way.
  bridge.signal(SIGINT);
  // Repeated and mixed stop signals still end with status 0 and one clean stop.
  bridge.signal(SIGINT);
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
  json::Value closed = endpoint.expect("closed");
  // rcvd_close false: the connection ended without a close frame from the bridge.
  EXPECT_EQ(closed.find("rcvd_close")->boolean(), false) << json::write(closed);
  // The child is gone by the time the bridge has exited.
  EXPECT_TRUE(processGone(children[0]));
  EXPECT_EQ(bridge.log(), before);
}

/// A child server written as a shell script.
std::string script(const TempDir& dir, const std::string& body) {
  // Each call writes the same child.sh in dir, so each case replaces the previous script.
  std::string path = dir.path() + "/child.sh";
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST_F(BridgeTest, ChildOutcomesEndTheAttempt) {
  TempDir dir;
  // 65,536 'a' bytes plus a newline: one byte over the 65,535-byte line limit.
  const std::string longLine = "head -c 65536 /dev/zero | tr '\\0' a; echo";
  struct Case {
    std::string name;
    std::string body;
    std::string fatal;
  };
  const Case cases[] = {
      {"child exits", "exit 0", "EOF\n"},
      {"line over the limit", longLine + "; sleep 30",
       "read mcp stdout: line longer than 65535 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsEndpoint endpoint;
    // --mcp-args= with nothing after it gives the child no arguments, so the started line ends
    // with the command and a space.
    ProgramRun ran = runProgram({"bridge", "--reconnect=false", "--mcp-command",
                                 script(dir, c.body), "--mcp-args=", "--ws", endpointURL(endpoint)},
                                {}, env());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("started local MCP server: " + dir.path() + "/child.sh \n"),
              std::string::npos)
        << ran.err;
    // Last line of standard error: finds the newline before the final one and takes everything
    // after it.
    EXPECT_EQ(ran.err.substr(ran.err.rfind('\n', ran.err.size() - 2) + 1), c.fatal) << ran.err;
  }

  // A command that does not exist fails before the endpoint is dialled, so no line about
  // connecting appears.
  ProgramRun missing = runProgram({"bridge", "--reconnect=false", "--mcp-command",
                                   dir.path() + "/none", "--ws", "ws://127.0.0.1:1/?token=x"},
                                  {}, env());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(dir.path() + "/none"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("connected"), std::string::npos) << missing.err;
}

TEST_F(BridgeTest, ChildThatCannotStartIsRetried) {
  TempDir dir;
  // Without --reconnect=false, a child that cannot start is retried like a failed connection.
  Bridge bridge({"--mcp-command", dir.path() + "/none", "--ws", "ws://127.0.0.1:1/?token=x"},
                env());
  ASSERT_TRUE(bridge.waitForLog("reconnecting in 1s (attempt 1)\n"));
  // The log begins with the attempt's end, so nothing was logged before it.
  EXPECT_EQ(bridge.log().rfind("connection ended: ", 0), 0u) << bridge.log();
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
}

TEST_F(BridgeTest, ChildOutputLinesAndStandardError) {
  TempDir dir;
  // Standard error lines reach the log with an mcp stderr: prefix, the empty one too. On standard
  // output the trailing \r is dropped and the empty line is skipped. A line of exactly 65,535
  // bytes still passes, and a last line without a newline is sent at end of file.
  const std::string body =
      "echo 'to the log' >&2\n"
      "printf '\\n' >&2\n"
      "printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\\r\\n'\n"
      "printf '\\n'\n"
      "head -c 65535 /dev/zero | tr '\\0' b; echo\n"
      "printf 'last line without line feed'";
  WsEndpoint endpoint;
  Bridge bridge(
      {"--mcp-command", script(dir, body), "--mcp-args", "", "--ws", endpointURL(endpoint)}, env());
  endpoint.expect("connected");
  EXPECT_EQ(memberText(endpoint.expect("message"), "data"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(memberText(endpoint.expect("message"), "data"), std::string(65535, 'b'));
  EXPECT_EQ(memberText(endpoint.expect("message"), "data"), "last line without line feed");
  // The script then exits, which ends the attempt with EOF.
  ASSERT_TRUE(bridge.waitForLog("connection ended: EOF\n"));
  EXPECT_NE(bridge.log().find("mcp stderr: to the log\nmcp stderr: \n"), std::string::npos)
      << bridge.log();
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
}

TEST_F(BridgeTest, ChildFloodingStandardErrorNeverBlocks) {
  // 100,000 short lines and one long one far exceed what a pipe holds, so the bridge must drain
  // the child's standard error while it runs.
  TempDir dir;
  // Far more than a pipe holds, in many lines and in one line of 200,000 bytes.
  const std::string body =
      "yes 'noise line' | head -n 100000 >&2\n"
      "head -c 200000 /dev/zero | tr '\\0' e >&2\n"
      "printf '\\nafter\\n' >&2\n"
      "printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\\n'\n"
      "sleep 30";
  WsEndpoint endpoint;
  Bridge bridge({"--mcp-command", script(dir, body), "--ws", endpointURL(endpoint)}, env());
  endpoint.expect("connected");
  // The log is read as it comes, or the bridge would wait on its own full standard error.
  ASSERT_TRUE(bridge.waitForLog("mcp stderr: after\n", 60s));
  EXPECT_EQ(memberText(endpoint.expect("message"), "data"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  std::string log = bridge.log();
  size_t noise = 0;
  // Counts every occurrence, resuming one byte past each match.
  for (size_t at = 0; (at = log.find("mcp stderr: noise line\n", at)) != std::string::npos; ++at) {
    ++noise;
  }
  EXPECT_EQ(noise, 100000u);
  // The long line comes in pieces of at most 65,535 bytes, all of it.
  EXPECT_NE(log.find("mcp stderr: " + std::string(65535, 'e') + "\n"), std::string::npos);
  // 200,000 bytes in pieces of at most 65,535: three full pieces and a last one of 200,000 - 3 ×
  // 65,535 = 3,395 bytes.
  EXPECT_NE(log.find("mcp stderr: " + std::string(200000 - 3 * 65535, 'e') + "\n"),
            std::string::npos);
  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
}

TEST_F(BridgeTest, MisbehavingEndpointEndsOnlyTheAttempt) {
  WsEndpoint endpoint;
  Bridge bridge({"--ws", endpointURL(endpoint)}, env());
  endpoint.expect("connected");
  ASSERT_TRUE(bridge.waitForLog(kFourTools));

  // A fragmented message is read whole; a large one has no size limit.
  endpoint.command({{"op", "send_fragments"},
                    {"parts", json::Array{R"({"jsonrpc":"2.0",)", R"("id":7,"method":"ping"})"}}});
  // The message came in two fragments and is answered only once whole.
  EXPECT_EQ(memberJSON(endpoint.message(), "id"), "7");
  // 20 << 20 is 20,971,520 leading spaces before the request, and it is still parsed and answered.
  endpoint.sendText(std::string(20 << 20, ' ') + request(8, "ping"));
  EXPECT_EQ(memberJSON(endpoint.message(), "id"), "8");
  endpoint.command({{"op", "ping_flood"}, {"count", 2000}});
  // After 2,000 pings the bridge still answers, as the pong for the flood data shows.
  EXPECT_EQ(memberText(endpoint.expect("pong"), "data"), "flood");

  // Invalid UTF-8 in a text frame breaks the protocol: the attempt ends, the next one comes.
  endpoint.command({{"op", "send_raw"}, {"hex", "8102c328"}});
  // The endpoint sends those bytes as given; the attempt ends, and a second connection follows
  // within 30s.
  endpoint.expect("closed");
  ASSERT_TRUE(bridge.waitForLog("connection ended: read websocket: "));
  EXPECT_EQ(memberJSON(endpoint.expect("connected", 30s), "n"), "2");

  // An abrupt end of the connection.
  endpoint.command({{"op", "abort"}});
  endpoint.expect("closed");
  // The successful second connection does not reset the count: this retry is attempt 2, with a 2s
  // wait.
  ASSERT_TRUE(bridge.waitForLog("reconnecting in 2s (attempt 2)\n"));
  EXPECT_EQ(memberJSON(endpoint.expect("connected", 30s), "n"), "3");
  endpoint.sendText(request(9, "ping"));
  EXPECT_EQ(memberJSON(endpoint.message(), "id"), "9");

  bridge.signal(SIGTERM);
  EXPECT_EQ(bridge.wait(), 0);
  expectNoSecret(bridge.log());
}

TEST_F(BridgeTest, StalledHandshake) {
  WsEndpoint endpoint({"--stall"});
  // A stop ends a dial in progress at once.
  {
    // The endpoint accepts the connection but never completes the handshake.
    Bridge bridge({"--ws", endpointURL(endpoint)}, env());
    endpoint.expect("stalled");
    bridge.signal(SIGTERM);
    EXPECT_EQ(bridge.wait(2s), 0);
    // A stop in the middle of the dial logs nothing.
    EXPECT_EQ(bridge.log(), "");
  }
  // Otherwise the handshake's time limit ends it.
  ProgramRun ran =
      runProgram({"bridge", "--reconnect=false", "--ws", endpointURL(endpoint)}, {}, env(), 60s);
  // The 60s run limit leaves room for the bridge's 15s handshake limit.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "websocket dial failed: handshake time limit of 15s exceeded\n");
}

}  // namespace
}  // namespace zindlebot::testing

/*
 * Tests bridgePolicy::filterInbound in three ways: a table of fixed messages, each with the exact
 * forwarded bytes or denial it must give; a seeded random generator whose well-formed and damaged
 * requests are checked against the policy's invariants; and very deep nesting near the reader's
 * depth limit. Expected denials are built through bridgeError and encodeResponse, so they match
 * the policy's own encoding. Forwarded text is compared as the canonical encoding the policy
 * produces.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/bridge/policy.h"

namespace zindlebot::bridge {
namespace {

// Passed as allowDevMutations; with kOff the policy forces dry runs and refuses the finish tool.
constexpr bool kOff = false;  // mutations not allowed
constexpr bool kOn = true;

struct Case {
  std::string what;
  bool allowDevMutations;
  std::string message;
  // In each case exactly one of forwarded and denial is set; the test picks its branch by whether
  // forwarded is empty.
  std::string forwarded;  // empty when the message must be refused
  std::string denial;     // the denial's JSON, empty when forwarded
};

// An empty id gives a denial without an id; otherwise the id text is parsed with exact number
// text, so "1.50" stays "1.50" in the expected JSON.
std::string deny(std::string_view id, int code, std::string_view message) {
  response r = bridgeError(std::nullopt, code, std::string(message));
  if (!id.empty()) {
    r.id = json::parseExact(id, json::NumberMode::ExactText).value();
  }
  return encodeResponse(r);
}

const std::string kPathQuery =
    "dev_project_resolve over the XiaoZhi bridge only accepts project names, not paths";
const std::string kPathRepo =
    "dev_linear_start_ticket over the XiaoZhi bridge only accepts project names, not paths";
const std::string kNotAllowed = "Tool is not allowed through the XiaoZhi bridge: ";

// An empty id leaves the id member out, making the call a notification; params is pasted in raw,
// so it may be any JSON text.
std::string call(std::string_view id, std::string_view params) {
  std::string out = R"({"jsonrpc":"2.0",)";
  if (!id.empty()) {
    out += R"("id":)" + std::string(id) + ",";
  }
  return out + R"("method":"tools/call","params":)" + std::string(params) + "}";
}

const Case kCases[] = {
    // Framing and the JSON-RPC envelope.
    {"two objects", kOff,
     R"({"jsonrpc":"2.0","id":1,"method":"ping"}{"jsonrpc":"2.0","id":2,"method":"ping"})", "",
     deny("", -32700, "Invalid JSON frame")},
    {"not JSON", kOff, "hello", "", deny("", -32700, "Invalid JSON frame")},
    {"empty", kOff, "", "", deny("", -32700, "Invalid JSON frame")},
    {"batch", kOff, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"string", kOff, R"("ping")", "", deny("", -32600, "Invalid JSON-RPC request")},
    {"null", kOff, "null", "", deny("", -32600, "Invalid JSON-RPC request")},
    {"jsonrpc 1.0", kOff, R"({"jsonrpc":"1.0","id":4,"method":"ping"})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"no jsonrpc", kOff, R"({"id":4,"method":"ping"})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"numeric jsonrpc", kOff, R"({"jsonrpc":2.0,"id":4,"method":"ping"})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"no method", kOff, R"({"jsonrpc":"2.0","id":4})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"empty method", kOff, R"({"jsonrpc":"2.0","id":4,"method":""})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    {"numeric method", kOff, R"({"jsonrpc":"2.0","id":4,"method":7})", "",
     deny("", -32600, "Invalid JSON-RPC request")},
    // Methods other than tools/call.
    {"tools/list", kOff, " {\"method\":\"tools/list\",\"id\":2,\"jsonrpc\":\"2.0\"}\n",
     R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", ""},
    {"tools/list without ID", kOff, R"({"jsonrpc":"2.0","method":"tools/list"})", "",
     deny("", -32600, "tools/list requires a request ID")},
    {"tools/list with null ID", kOff, R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})", "",
     deny("", -32600, "tools/list requires a request ID")},
    {"initialize", kOff,
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{ "protocolVersion" : "2024-11-05", "capabilities" : { } }})",
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"protocolVersion":"2024-11-05"}})",
     ""},
    {"ping with ID 1.50 and extra members", kOff,
     R"({"jsonrpc":"2.0","id":1.50,"method":"ping","extra":{"a":1}})",
     R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})", ""},
    {"notification", kOff,
     R"({"jsonrpc":"2.0","method":"notifications/initialized","params":null})",
     R"({"jsonrpc":"2.0","method":"notifications/initialized","params":null})", ""},
    {"string and object IDs", kOff, R"({"jsonrpc":"2.0","id":{"z":"<","a":1e3},"method":"x"})",
     R"({"jsonrpc":"2.0","id":{"a":1e3,"z":"\u003c"},"method":"x"})", ""},
    {"zero ID", kOff, R"({"jsonrpc":"2.0","id":0,"method":"ping"})",
     R"({"jsonrpc":"2.0","id":0,"method":"ping"})", ""},
    {"line separators", kOff,
     "{\"jsonrpc\":\"2.0\",\"id\":\"a\\nb\xe2\x80\xa8\",\"method\":\"ping\"}",
     R"({"jsonrpc":"2.0","id":"a\nb\u2028","method":"ping"})", ""},
    // Tool calls.
    {"web_search", kOff, call("5", R"({"name":"web_search","arguments":{"query":"x"}})"), "",
     deny("5", -32602, kNotAllowed + "web_search")},
    {"web_search with ID 1.50", kOn, call("1.50", R"({"name":"web_search"})"), "",
     deny("1.50", -32602, kNotAllowed + "web_search")},
    {"refused notification", kOff, call("", R"({"name":"web_search"})"), "",
     deny("", -32602, kNotAllowed + "web_search")},
    {"case matters", kOff, call("5", R"({"name":"Zindlebot_ping"})"), "",
     deny("5", -32602, kNotAllowed + "Zindlebot_ping")},
    {"finish without mutations", kOff,
     call("3", R"({"name":"dev_linear_finish_ticket","arguments":{"issue_key":"LUMA-1"}})"), "",
     deny("3", -32602, kNotAllowed + "dev_linear_finish_ticket")},
    {"finish with mutations", kOn,
     call(
         "3",
         R"({ "arguments" : {"message":"done","issue_key":"LUMA-1"}, "name":"dev_linear_finish_ticket"})"),
     call(
         "3",
         R"({"name":"dev_linear_finish_ticket","arguments":{"issue_key":"LUMA-1","message":"done"}})"),
     ""},
    {"ping keeps only name and arguments", kOff,
     call("\"p\"",
          R"({"name":"zindlebot_ping","arguments":{"name":"Ana"},"_meta":{"progressToken":1}})"),
     call("\"p\"", R"({"name":"zindlebot_ping","arguments":{"name":"Ana"}})"), ""},
    {"missing arguments", kOff, call("1", R"({"name":"dev_linear_list_teams"})"),
     call("1", R"({"name":"dev_linear_list_teams","arguments":{}})"), ""},
    {"numbers as floats", kOff,
     call(
         "1",
         R"({"name":"zindlebot_ping","arguments":{"a":1.0,"b":9007199254740993,"c":1e-7,"d":[2.50]}})"),
     call(
         "1",
         R"({"name":"zindlebot_ping","arguments":{"a":1,"b":9007199254740992,"c":1e-7,"d":[2.5]}})"),
     ""},
    {"resolve by name", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"lumacot"}})"),
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"lumacot"}})"), ""},
    {"resolve numeric query", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":42}})"),
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":42}})"), ""},
    {"resolve tilde path", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"~/Dev/lumacot"}})"), "",
     deny("1", -32602, kPathQuery)},
    {"resolve relative path", kOn,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"a/b"}})"), "",
     deny("1", -32602, kPathQuery)},
    {"resolve backslash path", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"a\\b"}})"), "",
     deny("1", -32602, kPathQuery)},
    {"resolve blank then tilde", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":" \t~lumacot"}})"), "",
     deny("1", -32602, kPathQuery)},
    {"resolve escaped slash", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"a\/b"}})"), "",
     deny("1", -32602, kPathQuery)},
    {"start ticket forced into dry run", kOff,
     R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"dev_linear_start_ticket","arguments":{"team":"LUMA","number":12,"dry_run":false,"start_implementation":true,"implementation_prompt":"rm -rf"}}})",
     R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"dev_linear_start_ticket","arguments":{"dry_run":true,"number":12,"start_implementation":false,"team":"LUMA"}}})",
     ""},
    {"start ticket with mutations", kOn,
     R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"dev_linear_start_ticket","arguments":{"team":"LUMA","number":12.0,"dry_run":false,"start_implementation":true,"implementation_prompt":"go"}}})",
     R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"dev_linear_start_ticket","arguments":{"dry_run":false,"implementation_prompt":"go","number":12,"start_implementation":true,"team":"LUMA"}}})",
     ""},
    {"start ticket repo name", kOff,
     call("7", R"({"name":"dev_linear_start_ticket","arguments":{"repo":"lumacot"}})"),
     call(
         "7",
         R"({"name":"dev_linear_start_ticket","arguments":{"dry_run":true,"repo":"lumacot","start_implementation":false}})"),
     ""},
    {"start ticket repo path", kOn,
     call("7", R"({"name":"dev_linear_start_ticket","arguments":{"repo":"~/Dev/lumacot"}})"), "",
     deny("7", -32602, kPathRepo)},
    {"start ticket query is not checked", kOn,
     call("7", R"({"name":"dev_linear_start_ticket","arguments":{"query":"/etc"}})"),
     call("7", R"({"name":"dev_linear_start_ticket","arguments":{"query":"/etc"}})"), ""},
    {"no params", kOff, R"({"jsonrpc":"2.0","id":9,"method":"tools/call"})", "",
     deny("9", -32602, "Invalid tool call parameters")},
    {"string arguments", kOff, call("9", R"({"name":"zindlebot_ping","arguments":"x"})"), "",
     deny("9", -32602, "Invalid tool call parameters")},
    {"list params", kOff, call("9", R"([{"name":"zindlebot_ping"}])"), "",
     deny("9", -32602, "Invalid tool call parameters")},
    {"numeric name", kOff, call("9", R"({"name":1})"), "",
     deny("9", -32602, "Invalid tool call parameters")},
    {"argument out of float range", kOff,
     call("9", R"({"name":"zindlebot_ping","arguments":{"n":1e400}})"), "",
     deny("9", -32602, "Invalid tool call parameters")},
    {"null params", kOff, call("9", "null"), "", deny("9", -32602, kNotAllowed)},
    {"duplicate params: the last counts", kOff,
     R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"zindlebot_ping"},"params":{"name":"web_search"}})",
     "", deny("1", -32602, kNotAllowed + "web_search")},
    {"duplicate argument: the last counts", kOff,
     call("1", R"({"name":"dev_project_resolve","arguments":{"query":"ok","query":"/etc"}})"), "",
     deny("1", -32602, kPathQuery)},
};

// The cases show that a resolve query counts as a path when, after leading blanks, it starts with
// a tilde, or when it holds a slash or backslash, an escaped slash included. A numeric query
// passes, and for start_ticket only repo is checked. Each case builds a fresh policy: a refusal
// must carry no bytes and the expected denial, and a forward must carry no denial.
TEST(FilterInbound, Cases) {
  for (const Case& c : kCases) {
    InboundResult got = newBridgePolicy(c.allowDevMutations).filterInbound(c.message);
    if (c.forwarded.empty()) {
      EXPECT_FALSE(got.forward) << c.what;
      EXPECT_EQ(got.bytes, "") << c.what;
      ASSERT_TRUE(got.denial.has_value()) << c.what;
      EXPECT_EQ(encodeResponse(*got.denial), c.denial) << c.what;
    } else {
      EXPECT_TRUE(got.forward) << c.what;
      EXPECT_FALSE(got.denial.has_value()) << c.what;
      EXPECT_EQ(got.bytes, c.forwarded) << c.what;
    }
  }
}

// Random requests: well-formed ones built from pieces that matter to the policy, and
// damaged copies of them.
class RequestGenerator {
 public:
  // A fixed seed makes every run produce the same sequence of messages, so a failure can be
  // replayed.
  explicit RequestGenerator(uint32_t seed) : rng_(seed) {}

  // One message in four is damaged after it is built, so most stay well-formed and reach the
  // policy's deeper checks.
  std::string next() {
    std::string text = message();
    if (pick(4) == 0) {
      damage(text);
    }
    return text;
  }

 private:
  // Uniform over 0 to n-1; n must be at least 1.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  template <size_t N>
  std::string one(const std::array<std::string, N>& items) {
    return items[pick(N)];
  }

  // Two of the five choices are empty, so most separators carry no white space, and the rest cover
  // space, tab, CR and LF.
  std::string blank() { return one(std::array<std::string, 5>{"", "", " ", "\n", "\t\r "}); }

  // An object from key-value texts, in random order, sometimes with a key repeated.
  std::string object(std::vector<std::pair<std::string, std::string>> members) {
    // Random member order checks that the outcome does not depend on where id, method or params
    // appear.
    std::shuffle(members.begin(), members.end(), rng_);
    // One object in eight repeats a random key with a fresh scalar, exercising the rule that the
    // last value wins.
    if (!members.empty() && pick(8) == 0) {
      members.push_back(members[pick(members.size())]);
      members.back().second = scalar();
    }
    std::string out = "{" + blank();
    for (size_t i = 0; i < members.size(); ++i) {
      // Blanks may appear around every key, colon and value, and none may survive in the forwarded
      // text.
      out += (i > 0 ? "," + blank() : "") + "\"" + members[i].first + "\"" + blank() + ":" +
             blank() + members[i].second + blank();
    }
    return out + "}";
  }

  std::string scalar() {
    // Values chosen to probe the policy: strings that may count as paths in different forms
    // (escaped slash or tilde, leading blanks), numbers that double rounds or cannot hold, empty
    // and nested containers, text the encoder must escape, and raw high bytes.
    return one(std::array<std::string, 22>{"\"lumacot\"",
                                           "\"~/Dev/x\"",
                                           "\"a/b\"",
                                           "\"a\\\\b\"",
                                           "\" ~x\"",
                                           "\"\\u00a0~x\"",
                                           "\"a\\/b\"",
                                           "\"\\u007e\"",
                                           "12",
                                           "1.0",
                                           "-0",
                                           "1e400",
                                           "9007199254740993",
                                           "true",
                                           "false",
                                           "null",
                                           "[]",
                                           "[\"/etc\",{\"k\":1}]",
                                           "{}",
                                           "{\"a\":{\"b\":[null]}}",
                                           "\"<&>\\n\\u2028\"",
                                           "\"\xff\xfe\""});
  }

  std::string arguments() {
    // Each key is present with probability one half. The keys include every one the policy reads
    // or rewrites, and name, a key the params object also uses.
    static const std::array<std::string, 9> keys = {
        "query",  "repo", "dry_run", "start_implementation", "implementation_prompt", "team",
        "number", "name", "other"};
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& key : keys) {
      if (pick(2) == 0) {
        members.emplace_back(key, scalar());
      }
    }
    return object(std::move(members));
  }

  std::string params() {
    // Of eight draws, one gives null params and one a bare scalar. The other six build an object:
    // name is present seven times in eight (and is a scalar instead of a tool name one time in
    // eight of those), arguments five times in six, and _meta one time in four.
    switch (pick(8)) {
      case 0:
        return "null";
      case 1:
        return scalar();
      default: {
        std::vector<std::pair<std::string, std::string>> members;
        if (pick(8) != 0) {
          members.emplace_back("name", pick(8) == 0 ? scalar() : "\"" + toolName() + "\"");
        }
        if (pick(6) != 0) {
          members.emplace_back("arguments", pick(8) == 0 ? scalar() : arguments());
        }
        if (pick(4) == 0) {
          members.emplace_back("_meta", scalar());
        }
        return object(std::move(members));
      }
    }
  }

  std::string toolName() {
    // "Dev_project_resolve" checks that tool names are matched with case.
    return one(std::array<std::string, 9>{"zindlebot_ping", "web_search", "dev_linear_start_ticket",
                                          "dev_linear_start_ticket", "dev_linear_list_teams",
                                          "dev_project_resolve", "dev_project_resolve",
                                          "dev_linear_finish_ticket", "Dev_project_resolve"});
  }

  std::string message() {
    // One message in twenty is wrapped in an array, and the wrapping can repeat, so batches and
    // nested batches appear; the policy must refuse them.
    if (pick(20) == 0) {
      return "[" + message() + "]";
    }
    std::vector<std::pair<std::string, std::string>> members;
    // Each envelope member is sometimes missing or wrong: jsonrpc is absent one time in ten, id
    // one time in four, method one time in twelve and params one time in eight. Ids are small
    // integers two times in three, otherwise any scalar.
    if (pick(10) != 0) {
      members.emplace_back("jsonrpc", pick(10) != 0 ? "\"2.0\"" : scalar());
    }
    if (pick(4) != 0) {
      members.emplace_back("id", pick(3) == 0 ? scalar() : std::to_string(pick(100)));
    }
    if (pick(12) != 0) {
      members.emplace_back("method", one(std::array<std::string, 7>{
                                         "\"tools/call\"", "\"tools/call\"", "\"tools/call\"",
                                         "\"tools/list\"", "\"ping\"", "\"\"", "5"}));
    }
    if (pick(8) != 0) {
      members.emplace_back("params", params());
    }
    if (pick(6) == 0) {
      members.emplace_back("extra", scalar());
    }
    return object(std::move(members));
  }

  void damage(std::string& text) {
    // An empty text has no position to damage and stays as it is.
    if (text.empty()) {
      return;
    }
    size_t at = pick(text.size());
    // Three kinds of damage, equally likely: cut the text at a random position, overwrite one byte
    // with any value, or insert a structural JSON character, a blank or a high byte.
    switch (pick(3)) {
      case 0:
        text.resize(at);
        break;
      case 1:
        text[at] = static_cast<char>(pick(256));
        break;
      default:
        text.insert(at, 1, "{}[]\",:\\ \x80"[pick(11)]);
    }
  }

  // std::shuffle in object draws from this same engine, so the whole sequence depends only on the
  // seed.
  std::mt19937 rng_;
};

// True when no white space stands outside a JSON string.
bool compact(std::string_view text) {
  // Walks the text once and tracks whether it is inside a string; a backslash skips the next
  // character, so an escaped quote does not end the string.
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return false;
    }
  }
  return true;
}

// What a forwarded tool call may be, whatever the peer sent.
void expectCallWithinPolicy(const bridgePolicy& policy, const request& req,
                            const std::string& message) {
  // Reached only for forwarded tools/call requests, so params must exist and must decode again
  // from the forwarded bytes.
  ASSERT_TRUE(req.params.has_value()) << message;
  std::optional<toolCallParams> call = decodeToolCallParams(*req.params);
  ASSERT_TRUE(call.has_value()) << message;
  EXPECT_TRUE(policy.toolVisible(call->name)) << message;
  // The path rules must hold on the forwarded arguments, not only on what the peer sent.
  if (call->name == "dev_project_resolve") {
    EXPECT_FALSE(bridgeProjectQueryIsPath(call->arguments)) << message;
  }
  if (call->name == "dev_linear_start_ticket") {
    const json::Value* repo =
        call->arguments.contains("repo") ? &call->arguments.at("repo") : nullptr;
    EXPECT_TRUE(repo == nullptr || !bridgeProjectValueIsPath(*repo)) << message;
    // Without mutations the peer's own values never survive: even a missing dry_run must come out
    // as true.
    if (!policy.allowDevMutations) {
      EXPECT_EQ(call->arguments.at("dry_run"), json::Value(true)) << message;
      EXPECT_EQ(call->arguments.at("start_implementation"), json::Value(false)) << message;
      EXPECT_FALSE(call->arguments.contains("implementation_prompt")) << message;
    }
  }
}

TEST(FilterInbound, AnyInputGivesOneOutcomeAndForwardsOnlyWhatThePolicyAllows) {
  RequestGenerator generator(20240611);
  int forwardedCalls = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string message = generator.next();
    // Even values of i allow mutations and odd ones do not, so each policy sees half of the
    // messages.
    const bridgePolicy policy = newBridgePolicy(i % 2 == 0);
    InboundResult got = policy.filterInbound(message);
    // forward and denial.has_value() must differ, so no message is both forwarded and refused, and
    // none is silently dropped.
    ASSERT_NE(got.forward, got.denial.has_value()) << message;
    if (!got.forward) {
      EXPECT_TRUE(got.bytes.empty()) << message;
      EXPECT_TRUE(got.denial->error.has_value()) << message;
      EXPECT_FALSE(got.denial->result.has_value()) << message;
      continue;
    }
    // One line of compact JSON, which the policy would forward unchanged once more.
    EXPECT_EQ(got.bytes.find_first_of("\n\r"), std::string::npos) << message;
    EXPECT_TRUE(compact(got.bytes)) << got.bytes;
    Result<json::Value> forwarded = json::parseExact(got.bytes, json::NumberMode::ExactText);
    ASSERT_TRUE(forwarded.has_value()) << got.bytes;
    // Filtering the forwarded bytes again must give the same bytes, so a second pass changes
    // nothing, the forced dry run included.
    EXPECT_EQ(policy.filterInbound(got.bytes).bytes, got.bytes);
    std::optional<request> req = decodeRequest(std::move(*forwarded));
    ASSERT_TRUE(req.has_value()) << got.bytes;
    EXPECT_EQ(req->jsonrpc, "2.0");
    // Only forwarded tools/call requests count toward the 500 needed below; other methods are
    // checked only for their envelope.
    if (req->method == "tools/call") {
      ++forwardedCalls;
      expectCallWithinPolicy(policy, *req, message);
    }
  }
  // The generator must reach the interesting branch often enough to mean something.
  EXPECT_GT(forwardedCalls, 500);
}

TEST(FilterInbound, DeepNestingIsRefusedOrForwardedWithoutCrashing) {
  // Deep enough that the whole message sits just within the reader's limit of 10,000.
  const std::string deep = std::string(9990, '[') + std::string(9990, ']');
  InboundResult inId = newBridgePolicy(false).filterInbound(
      R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping","params":)" + deep + "}");
  EXPECT_TRUE(inId.forward);
  InboundResult inArguments = newBridgePolicy(false).filterInbound(
      call("1", R"({"name":"zindlebot_ping","arguments":{"a":)" + deep + "}}"));
  EXPECT_TRUE(inArguments.forward);
  // 10001 nested arrays go past the limit, which the reader reports as a parse error rather than
  // crashing.
  InboundResult tooDeep =
      newBridgePolicy(false).filterInbound(std::string(10001, '[') + std::string(10001, ']'));
  ASSERT_TRUE(tooDeep.denial.has_value());
  EXPECT_EQ(tooDeep.denial->error->code, -32700);
}

}  // namespace
}  // namespace zindlebot::bridge

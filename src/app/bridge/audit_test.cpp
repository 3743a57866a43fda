/*
 * Checks the audit log both end to end and piece by piece. logBridgeAudit's output is captured
 * from standard error and compared whole, using frames passed through the bridge policy. Table
 * tests pin bridgeAuditFields, auditID, auditQuote, the result summaries and key order. Tests
 * whose values involve home paths fix the home with ScopedHome, so redaction to [local path] gives
 * the same text on every machine.
 */
#include "app/bridge/audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bridge/policy.h"
#include "app/bridge/scoped_home.h"

namespace zindlebot::bridge {
namespace {

using Fields = std::vector<std::string>;

// Each expected string ends in a newline because the captured text is the whole logged line.
std::string captureAudit(std::string_view direction, std::string_view received,
                         const std::optional<response>& denial, std::string_view forwarded,
                         bool forward) {
  testing::internal::CaptureStderr();
  logBridgeAudit(direction, received, denial, forwarded, forward);
  return testing::internal::GetCapturedStderr();
}

TEST(LogBridgeAudit, ForwardedTicketStart) {
  ScopedHome home("/home/user");
  const std::string received =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"dev_linear_start_ticket","arguments":{"team":"LUMA","number":12}}})";
  // The sizes are pinned so the line must show bytes_in of the received frame (130) apart from
  // bytes_out of the frame the policy forwards (174).
  ASSERT_EQ(received.size(), 130u);
  InboundResult inbound = newBridgePolicy(false).filterInbound(received);
  ASSERT_TRUE(inbound.forward);
  ASSERT_EQ(inbound.bytes.size(), 174u);
  EXPECT_EQ(captureAudit("ws->mcp", received, inbound.denial, inbound.bytes, inbound.forward),
            "bridge audit: jsonrpc=request id=\"7\" method=\"tools/call\" "
            "tool=\"dev_linear_start_ticket\" arg_keys=\"number,team\" dir=ws->mcp "
            "bytes_in=130 forward=true bytes_out=174\n");
}

// A refused call still reports its tool and argument names. It has no bytes_out because forward is
// false, and it adds the denial's code and message.
TEST(LogBridgeAudit, RefusedToolCall) {
  const std::string received =
      R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"web_search","arguments":{"query":"x"}}})";
  InboundResult inbound = newBridgePolicy(false).filterInbound(received);
  EXPECT_EQ(captureAudit("ws->mcp", received, inbound.denial, inbound.bytes, inbound.forward),
            "bridge audit: jsonrpc=request id=\"8\" method=\"tools/call\" tool=\"web_search\" "
            "arg_keys=\"query\" dir=ws->mcp bytes_in=" +
                std::to_string(received.size()) +
                " forward=false denied=true deny_code=-32602 "
                "deny_message=\"Tool is not allowed through the XiaoZhi bridge: web_search\"\n");
}

// A frame that is not JSON falls back to jsonrpc=unknown, but the policy's -32700 denial is still
// logged.
TEST(LogBridgeAudit, RefusedFrameThatIsNotJson) {
  InboundResult inbound = newBridgePolicy(false).filterInbound("hello");
  EXPECT_EQ(captureAudit("ws->mcp", "hello", inbound.denial, inbound.bytes, inbound.forward),
            "bridge audit: jsonrpc=unknown dir=ws->mcp bytes_in=5 forward=false denied=true "
            "deny_code=-32700 deny_message=\"Invalid JSON frame\"\n");
}

// An answer from the child carries no denial; keys=tools summarises the list without naming any
// tool.
TEST(LogBridgeAudit, ChildAnswerToToolsList) {
  ScopedHome home("/home/user");
  const std::string line =
      R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"web_search"},{"name":"zindlebot_ping"}]}})";
  const std::string sent = newBridgePolicy(false).filterOutbound(line);
  EXPECT_EQ(captureAudit("mcp->ws", line, std::nullopt, sent, true),
            "bridge audit: jsonrpc=response id=\"2\" result_type=\"object\" "
            "result_summary=\"keys=tools\" dir=mcp->ws bytes_in=" +
                std::to_string(line.size()) +
                " forward=true bytes_out=" + std::to_string(sent.size()) + "\n");
}

// An empty response as denial has no error, so no denied fields may appear.
TEST(LogBridgeAudit, DenialWithoutErrorAddsNoDenialFields) {
  EXPECT_EQ(captureAudit("ws->mcp", "x", response{}, "", false),
            "bridge audit: jsonrpc=unknown dir=ws->mcp bytes_in=1 forward=false\n");
}

TEST(BridgeAuditFields, Messages) {
  ScopedHome home("/home/user");
  struct Case {
    std::string received;
    Fields fields;
  };
  // Rows to note: null params still gives an empty tool and arg_keys, while missing params gives
  // neither; list arguments drop both. A method of 5 or "" reads as a response. 1.50 becomes "1.5"
  // after float conversion. A path ID is redacted. Unknown results come from 1e400 in an ID or
  // result, a non-integer error code, a numeric jsonrpc, a null ID with a null result, trailing
  // text, a bare list and empty input.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"zindlebot_ping"}})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/call")", R"(tool="zindlebot_ping")",
        R"(arg_keys="")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":null})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/call")", R"(tool="")", R"(arg_keys="")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/call")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x","arguments":[]}})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/call")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x","arguments":{"b":1,"a":"/etc/x","C":2}}})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/call")", R"(tool="x")",
        R"(arg_keys="C,a,b")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"name":"x"}})",
       {"jsonrpc=request", R"(id="1")", R"(method="tools/list")"}},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       {"jsonrpc=request", "id=null", R"(method="notifications/initialized")"}},
      {R"({"jsonrpc":"1.0","id":1.50,"method":"a\nb\tc"})",
       {"jsonrpc=request", R"(id="1.5")", R"(method="a b c")"}},
      {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})",
       {"jsonrpc=request", R"(id="\"abc\"")", R"(method="ping")"}},
      {R"({"jsonrpc":"2.0","id":"/home/user/x","method":"ping"})",
       {"jsonrpc=request", R"(id="\"[local path]\"")", R"(method="ping")"}},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Unknown method: x"}})",
       {"jsonrpc=response", R"(id="3")", "error=true", "error_code=-32601"}},
      {R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"Hi"}]}})",
       {"jsonrpc=response", R"(id="3")", R"(result_type="object")",
        R"(result_summary="content_items=1 keys=content")"}},
      {R"({"jsonrpc":"2.0","id":3,"result":"/home/user/x"})",
       {"jsonrpc=response", R"(id="3")", R"(result_type="string")",
        R"(result_summary="string_len=12")"}},
      {R"({"jsonrpc":"2.0","id":3,"result":null})",
       {"jsonrpc=response", R"(id="3")", R"(result_type="null")", R"(result_summary="null")"}},
      {R"({"jsonrpc":"2.0","result":[1,2]})",
       {"jsonrpc=response", "id=null", R"(result_type="array")", R"(result_summary="items=2")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":5,"result":true})",
       {"jsonrpc=response", R"(id="1")", R"(result_type="boolean")",
        R"(result_summary="boolean")"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"","error":{}})",
       {"jsonrpc=response", R"(id="1")", "error=true", "error_code=0"}},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1.5,"message":"x"}})", {"jsonrpc=unknown"}},
      {R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})", {"jsonrpc=unknown"}},
      {R"({"jsonrpc":"2.0","id":1,"result":[1e400]})", {"jsonrpc=unknown"}},
      {R"({"jsonrpc":2,"id":1,"method":"ping"})", {"jsonrpc=unknown"}},
      {R"({"jsonrpc":"2.0","id":null,"result":null})", {"jsonrpc=unknown"}},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", {"jsonrpc=unknown"}},
      {"[]", {"jsonrpc=unknown"}},
      {"", {"jsonrpc=unknown"}},
  };
  // The input is streamed into the failure message so a failing row names itself.
  for (const Case& c : cases) {
    EXPECT_EQ(bridgeAuditFields(c.received), c.fields) << c.received;
  }
}

// Both absent and null IDs give null. An object ID is written with its keys in byte order and its
// path member redacted.
TEST(AuditID, RedactedJsonTextQuoted) {
  ScopedHome home("/home/user");
  struct Case {
    std::optional<json::Value> id;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "null"},
      {json::Value(), "null"},
      {json::Value(7), R"("7")"},
      {json::Value(1.5), R"("1.5")"},
      {json::Value("abc"), R"("\"abc\"")"},
      {json::Value(json::Object{{"b", json::Value(1)}, {"a", json::Value("/etc/x")}}),
       R"("{\"a\":\"[local path]\",\"b\":1}")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(auditID(c.id), c.want);
  }
}

TEST(AuditQuote, RedactsFlattensCutsAndEncodes) {
  ScopedHome home("/home/user");
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {std::string(200, 'a'), "\"" + std::string(160, 'a') + "...\""},
      {std::string(160, 'a'), "\"" + std::string(160, 'a') + "\""},
      {std::string(159, 'a') + "\xc3\xa9", "\"" + std::string(159, 'a') + "\\ufffd...\""},
      {"a\nb\tc\r", R"("a b c\r")"},
      {"<&>", R"("\u003c\u0026\u003e")"},
      {"token=abc /home/user/x", R"("token=[redacted] [local path]")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(auditQuote(c.text), c.want) << c.text;
  }
}

// Parsed with float numbers, since only kinds and summaries are checked. "héllo" counts 6 because
// é takes two bytes.
TEST(AuditResultSummary, ByKind) {
  struct Case {
    std::string value;
    std::string_view type;
    std::string summary;
  };
  const Case cases[] = {
      {"null", "null", "null"},
      {"true", "boolean", "boolean"},
      {"1.5", "number", "number"},
      {R"("héllo")", "string", "string_len=6"},
      {"[1,[2,3]]", "array", "items=2"},
      {"{}", "object", "keys="},
      {R"({"tools":[],"b":1,"B":2})", "object", "keys=B,b,tools"},
      {R"({"content":[1,2,3],"isError":true})", "object", "content_items=3 keys=content,isError"},
      {R"({"content":"x"})", "object", "keys=content"},
  };
  for (const Case& c : cases) {
    json::Value value = json::parseExact(c.value, json::NumberMode::Float64).value();
    EXPECT_EQ(auditValueType(value), c.type) << c.value;
    EXPECT_EQ(auditResultSummary(value), c.summary) << c.value;
  }
}

// Byte order puts uppercase B before lowercase letters, and the é bytes after z because their
// first byte lies above every ASCII byte.
TEST(SortedMapKeys, ByteOrder) {
  json::Object object{{"b", json::Value()},
                      {"a", json::Value()},
                      {"B", json::Value()},
                      {"\xc3\xa9", json::Value()},
                      {"z", json::Value()}};
  EXPECT_EQ(sortedMapKeys(object), (Fields{"B", "a", "b", "z", "\xc3\xa9"}));
}

}  // namespace
}  // namespace zindlebot::bridge

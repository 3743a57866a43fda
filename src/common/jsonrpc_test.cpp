#include "common/jsonrpc.h"

#include <gtest/gtest.h>

namespace zindlebot::jsonrpc {
namespace {

// A parse failure records a test failure and returns a default-constructed Value, so the case loop
// still goes on to the decoder.
json::Value exact(std::string_view text) {
  Result<json::Value> value = json::parseExact(text, json::NumberMode::ExactText);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json::Value());
}

TEST(DecodeRequest, ReadsTheFourMembersAndIgnoresOthers) {
  struct Case {
    std::string message;
    bool decodes;
    std::string reencoded;  // encodeRequest of the decoded record
  };
  // In the first case, "x" is dropped, the id 1.50 keeps its written form, and the members are
  // reordered into encoder order.
  const Case cases[] = {
      {R"({"method":"ping","id":1.50,"jsonrpc":"2.0","x":1})", true,
       R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"m","params":null})", true,
       R"({"jsonrpc":"2.0","method":"m","params":null})"},
      {R"({"jsonrpc":null,"method":null})", true, R"({"jsonrpc":"","method":""})"},
      {R"({"jsonrpc":"2.0","id":"","method":"m","params":{ "b" : [1, 2.0], "a" : "<" }})", true,
       R"({"jsonrpc":"2.0","id":"","method":"m","params":{"a":"\u003c","b":[1,2.0]}})"},
      {R"({"jsonrpc":"2.0","id":{"z":1,"a":[0]},"method":"m"})", true,
       R"({"jsonrpc":"2.0","id":{"a":[0],"z":1},"method":"m"})"},
      {R"({"jsonrpc":2,"method":"m"})", false, ""},
      {R"({"jsonrpc":"2.0","method":["m"]})", false, ""},
      {R"([{"jsonrpc":"2.0","method":"m"}])", false, ""},
      {R"("m")", false, ""},
      {"null", false, ""},
  };
  for (const Case& c : cases) {
    std::optional<request> req = decodeRequest(exact(c.message));
    // ASSERT stops at the first case whose acceptance is wrong, so re-encoding is never tried on a
    // missing record.
    ASSERT_EQ(req.has_value(), c.decodes) << c.message;
    if (req) {
      EXPECT_EQ(encodeRequest(*req), c.reencoded) << c.message;
    }
  }
}

TEST(DecodeToolCallParams, AcceptsObjectsAndNullOnly) {
  struct Case {
    std::string params;
    bool decodes;
    std::string reencoded;
  };
  // 9007199254740993 is 2^53+1, which is not representable as a double, so it is rounded to
  // 9007199254740992. The 1.0 is rewritten as 1 after the float conversion.
  const Case cases[] = {
      {R"({"name":"t","arguments":{"n":1.0,"big":9007199254740993,"s":"x"},"_meta":1})", true,
       R"({"name":"t","arguments":{"big":9007199254740992,"n":1,"s":"x"}})"},
      {"null", true, R"({"name":"","arguments":{}})"},
      {R"({"name":null,"arguments":null})", true, R"({"name":"","arguments":{}})"},
      {R"({"arguments":{"x":1e400}})", false, ""},
      {R"({"name":"t","other":1e400})", true, R"({"name":"t","arguments":{}})"},
      {R"({"name":"t","arguments":"x"})", false, ""},
      {R"({"name":"t","arguments":[]})", false, ""},
      {R"({"name":5})", false, ""},
      {R"("t")", false, ""},
      {"[]", false, ""},
  };
  for (const Case& c : cases) {
    std::optional<toolCallParams> params = decodeToolCallParams(c.params);
    ASSERT_EQ(params.has_value(), c.decodes) << c.params;
    if (params) {
      EXPECT_EQ(encodeToolCallParams(*params), c.reencoded) << c.params;
    }
  }
}

TEST(DecodeResponse, ErrorCodeMustBeAnInteger) {
  struct Case {
    std::string message;
    bool decodes;
    std::optional<int64_t> code;
  };
  // 1.0 and 1e3 have integral values but are still refused because of their text. A null "error"
  // next to a "result" gives no error at all.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"m"}})", true, -32601},
      {R"({"jsonrpc":"2.0","id":1,"error":{}})", true, 0},
      {R"({"jsonrpc":"2.0","id":1,"error":null,"result":{}})", true, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1.5}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1.0}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1e3}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":99999999999999999999}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":"1"}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":2}})", false, std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":"boom"})", false, std::nullopt},
      {R"({"jsonrpc":5,"id":1})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<response> resp = decodeResponse(exact(c.message));
    ASSERT_EQ(resp.has_value(), c.decodes) << c.message;
    if (resp) {
      // The response must carry an error exactly when the case gives a code, so both a missing and
      // an unexpected error fail the test.
      ASSERT_EQ(resp->error.has_value(), c.code.has_value()) << c.message;
      if (c.code) {
        EXPECT_EQ(resp->error->code, *c.code) << c.message;
      }
    }
  }
}

TEST(EncodeResponse, MembersInDeclaredOrder) {
  // numberText keeps "1.50" exactly as written, and the "<" in the message comes out escaped.
  response withError{.id = json::Value::numberText("1.50"), .error = rpcError{-32602, "a<b"}};
  EXPECT_EQ(encodeResponse(withError),
            R"({"jsonrpc":"2.0","id":1.50,"error":{"code":-32602,"message":"a\u003cb"}})");
  response withResult{.id = json::Value(""), .result = json::Value(json::Object{})};
  EXPECT_EQ(encodeResponse(withResult), R"({"jsonrpc":"2.0","id":"","result":{}})");
  // With no members set, only "jsonrpc" is written.
  EXPECT_EQ(encodeResponse(response{}), R"({"jsonrpc":"2.0"})");
}

}  // namespace
}  // namespace zindlebot::jsonrpc

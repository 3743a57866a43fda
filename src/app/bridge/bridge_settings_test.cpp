/*
 * Tests the settings helpers: trimming and choosing the first non-blank value, accepting or
 * refusing endpoint URLs by their exact error texts, keeping the URL out of parse errors, and
 * finding the path of the test program itself.
 */
#include "app/bridge/bridge_settings.h"

#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace zindlebot::bridge {
namespace {

TEST(FirstNonEmpty, FirstTrimmedValueThatHoldsSomething) {
  // An empty list and a list of only empty texts both give an empty result.
  EXPECT_EQ(firstNonEmpty({}), "");
  EXPECT_EQ(firstNonEmpty({"", ""}), "");
  EXPECT_EQ(firstNonEmpty({"a", "b"}), "a");
  EXPECT_EQ(firstNonEmpty({"", "b"}), "b");
  EXPECT_EQ(firstNonEmpty({" \t\n", "  b  "}), "b");
  // Unicode white space counts as blank too (U+00A0, U+3000).
  EXPECT_EQ(firstNonEmpty({"\u00a0\u3000", "c"}), "c");
  // Only the ends are trimmed; the inner blank in "x y" stays.
  EXPECT_EQ(firstNonEmpty({" x y ", "c"}), "x y");
}

TEST(XiaoZhiEndpoint, AcceptsOnlyWebSocketURLsWithAToken) {
  const std::string missing =
      "missing XiaoZhi MCP URL; run zindlebot-mcp xiaozhi-store-url or pass --ws";
  const std::string scheme = "XiaoZhi MCP URL must start with ws:// or wss://";
  const std::string token = "XiaoZhi MCP URL must be the full Android app URL including token";
  struct Case {
    std::string in;
    std::string want;       ///< the canonical URL, when accepted
    std::string wantError;  ///< the error text, when refused
  };
  // Each case sets either want or wantError; an empty wantError means the URL must be accepted and
  // returned exactly as want.
  const Case cases[] = {
      {"", "", missing},
      {"wss://api.example.cn/mcp/?token=abc", "wss://api.example.cn/mcp/?token=abc", ""},
      {"ws://127.0.0.1:8080/mcp?token=abc", "ws://127.0.0.1:8080/mcp?token=abc", ""},
      {"wss://h/mcp?a=1&token=abc", "wss://h/mcp?a=1&token=abc", ""},
      // The scheme is compared and dialled in small letters; the rest stays as written.
      {"WSS://Host.Example/MCP?token=abc", "wss://Host.Example/MCP?token=abc", ""},
      {"Ws://h/?token=abc", "ws://h/?token=abc", ""},
      // The query is form-decoded: escapes and "+" are read before the name is compared.
      {"ws://h/?tok%65n=x", "ws://h/?tok%65n=x", ""},
      {"ws://h/?token=+", "ws://h/?token=+", ""},
      // Only the scheme and the token are tested: no host is fine here.
      {"ws:opaque?token=abc", "ws:opaque?token=abc", ""},
      {"https://h/mcp?token=abc", "", scheme},
      {"http://h/?token=abc", "", scheme},
      {"/relative?token=abc", "", scheme},
      {"wss://h/mcp", "", token},
      {"wss://h/mcp?", "", token},
      {"wss://h/mcp?token=", "", token},
      {"wss://h/mcp?token", "", token},
      {"wss://h/mcp?tokens=abc", "", token},
      {"wss://h/mcp?Token=abc", "", token},
      // Only the first value counts.
      {"wss://h/mcp?token=&token=abc", "", token},
      {"wss://h/mcp?token=abc&token=", "wss://h/mcp?token=abc&token=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<std::string> got = xiaoZhiEndpoint(c.in);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      // On an unexpected acceptance, the accepted URL is printed in place of an error text.
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().text(), c.wantError);
    }
  }
}

TEST(XiaoZhiEndpoint, ParseErrorsDoNotRepeatTheURL) {
  const std::string secret = "s3cr3t-t0ken";
  // Each input fails in the parser itself: a raw space, a second '#', a malformed percent escape
  // and an unclosed IP literal bracket.
  const std::string inputs[] = {
      "wss://h/mcp?token=" + secret + " x",
      "wss://h/mcp?token=" + secret + "#a#b",
      "wss://h/mcp?token=" + secret + "%zz",
      "wss://[::1/mcp?token=" + secret,
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    Result<std::string> got = xiaoZhiEndpoint(in);
    ASSERT_FALSE(got.has_value());
    // The error must hold neither the token nor the scheme prefix, so no part of the input is
    // echoed back.
    EXPECT_EQ(got.error().text().find(secret), std::string::npos) << got.error().text();
    EXPECT_EQ(got.error().text().find("wss://"), std::string::npos) << got.error().text();
  }
}

// Depends on /proc/self/exe, so it expects an absolute path to an executable file that carries
// this test program's name.
TEST(DefaultSelfCommand, IsTheRunningExecutable) {
  std::string self = defaultSelfCommand();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_EQ(access(self.c_str(), X_OK), 0) << self;
  EXPECT_NE(self.find("zindlebot_bridge_tests"), std::string::npos) << self;
}

}  // namespace
}  // namespace zindlebot::bridge

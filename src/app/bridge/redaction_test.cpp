/*
 * Table tests for the redaction of strings, JSON values and raw payloads. They cover each pattern
 * step, the home directory in its various spellings and after it changes, the sensitive-key rule
 * and its exception inside input schemas, and payloads at and past the JSON reader's nesting
 * limit.
 */
#include "app/bridge/redaction.h"

#include <gtest/gtest.h>

#include <string>

#include "app/bridge/scoped_home.h"

namespace zindlebot::bridge {
namespace {

// An input and the exact text redaction must return for it.
struct TextCase {
  std::string input;
  std::string want;
};

TEST(RedactBridgeString, PatternsWithHomeDirectory) {
  ScopedHome home("/home/user");
  // Edge cases: a token value needs at least one character that is not white space, an ampersand
  // or a quote. A closing parenthesis is taken into the path, because the path class excludes only
  // white space, quotes and angle brackets. A second slash right after the first, or a path after
  // ">", is not a path start.
  const TextCase cases[] = {
      // Token parameters: the value goes, "token=" stays as written.
      {"wss://x.example/mcp?token=abc123&v=2", "wss://x.example/mcp?token=[redacted]&v=2"},
      {"TOKEN=Abc&next=1", "TOKEN=[redacted]&next=1"},
      {"token=&x", "token=&x"},
      {"token= x", "token= x"},
      {"token=", "token="},
      {"access_token=s3cret rest", "access_token=[redacted] rest"},
      {"to\u212Aen=s3cret", "to\u212Aen=[redacted]"},  // KELVIN SIGN folds to k
      {"'token=abc'", "'token=[redacted]'"},
      // Authorization headers: the scheme word and the credential go.
      {"Authorization: Bearer abc.def more", "Authorization: [redacted] more"},
      {"authorization: abc.def more", "authorization: [redacted] more"},
      {"AUTHORIZATION:bearer\tx y", "AUTHORIZATION:[redacted] y"},
      {"authorization: bearer", "authorization: [redacted]"},
      // The home directory, as a plain prefix anywhere.
      {"/home/user/notes.txt is ready", "[local path] is ready"},
      {"/home/user2/x", "[local path]2/x"},
      {"/home/user", "[local path]"},
      {"x/home/user/y z", "x[local path] z"},
      {"\"/home/user/a b\"", "\"[local path] b\""},
      // Tilde paths under three folders only.
      {"~/Dev/lumacot", "[local path]"},
      {"~/Dev", "[local path]"},
      {"~/.config/zindlebot/x y", "[local path] y"},
      {"~/.cache", "[local path]"},
      {"~/Documents/x", "~/Documents/x"},
      {"~/dev/x", "~/dev/x"},
      // Absolute paths at the start or after a blank, quote, "=", ":" or "(".
      {"see /etc/hosts", "see [local path]"},
      {"path=/var/x", "path=[local path]"},
      {"a/b", "a/b"},
      {"(/tmp/x)", "([local path]"},
      {"https://example.com/docs/page", "https://example.com/docs/page"},
      {"file:/etc/x", "file:[local path]"},
      {"'/a' \"/b\"", "'[local path]' \"[local path]\""},
      {"/a /b\t/c", "[local path] [local path]\t[local path]"},
      {"/", "/"},
      {"//x", "//x"},
      {"<b>/etc/x</b>", "<b>/etc/x</b>"},
      {"x /etc/<b>", "x [local path]<b>"},
      // Invalid UTF-8 cannot cut a path short.
      {"see /tmp/a\xff"
       "b/c d",
       "see [local path] d"},
      {"\xc3(", "\xef\xbf\xbd("},
      {"", ""},
      {"plain words", "plain words"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(redactBridgeString(c.input), c.want) << "input: " << c.input;
  }
}

// Each case sets its own HOME. Trailing slashes are dropped and backslashes become slashes, regex
// metacharacters such as "." and "(" match only themselves, and invalid bytes become U+FFFD on
// both sides.
TEST(RedactBridgeString, HomeDirectoryForms) {
  struct Case {
    std::optional<std::string> home;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"/home/user/", "a/home/user/notes.txt", "a[local path]"},
      {"/home/user///", "a/home/user2", "a[local path]2"},
      {"C:\\Users\\me\\", "C:/Users/me/x y", "[local path] y"},
      {"/home/u.ser", "a/home/uXser/x", "a/home/uXser/x"},
      {"/home/u.ser", "a/home/u.ser/x", "a[local path]"},
      {"/home/us(er", "a/home/us(er/x", "a[local path]"},
      {"/home/\xe9t\xe9", "a/home/\xef\xbf\xbdt\xef\xbf\xbd/x", "a[local path]"},
      // No usable home directory: the step is left out, the others still run.
      {"/", "a/home/user/x /etc/x", "a/home/user/x [local path]"},
      {"", "a/home/user/x token=1", "a/home/user/x token=[redacted]"},
      {std::nullopt, "a/home/user/x", "a/home/user/x"},
  };
  for (const Case& c : cases) {
    // A HOME of "/" cleans to the empty string, which, like an empty or unset HOME, leaves the
    // home step out.
    ScopedHome home(c.home);
    EXPECT_EQ(redactBridgeString(c.input), c.want)
        << "home: " << c.home.value_or("(unset)") << " input: " << c.input;
  }
}

// The home pattern is cached per thread, so a second call on the same thread under a different
// HOME must rebuild it rather than reuse the first.
TEST(RedactBridgeString, FollowsHomeChangesBetweenCalls) {
  {
    ScopedHome home("/home/one");
    EXPECT_EQ(redactBridgeString("a/home/one/x a/home/two/x"), "a[local path] a/home/two/x");
  }
  ScopedHome home("/home/two");
  EXPECT_EQ(redactBridgeString("a/home/one/x a/home/two/x"), "a/home/one/x a[local path]");
}

// Only backslashes and trailing slashes change. Doubled slashes inside the path are kept, and "/"
// alone becomes empty.
TEST(FilepathCleanForPattern, SlashesAndTrailingSlashes) {
  const TextCase cases[] = {
      {"/home/user", "/home/user"},
      {"/home/user/", "/home/user"},
      {"/home/user///", "/home/user"},
      {"C:\\Users\\me\\", "C:/Users/me"},
      {"/", ""},
      {"", ""},
      {"/a//b", "/a//b"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(filepathCleanForPattern(c.input), c.want) << "input: " << c.input;
  }
}

// The key is trimmed of Unicode spaces as well and folded so that the Kelvin sign matches k. Near
// misses such as "api-key", "tokens" or "access_token" are not sensitive.
TEST(BridgeSensitiveKey, ExactWordsAfterTrimAndLowerCase) {
  struct Case {
    std::string key;
    bool sensitive;
  };
  const Case cases[] = {
      {"token", true},
      {" Authorization ", true},
      {"APIKEY", true},
      {"api_key", true},
      {"Implementation_Prompt", true},
      {"\u00a0token\u3000", true},
      {"to\u212Aen", true},
      {"api-key", false},
      {"access_token", false},
      {"tokens", false},
      {"auth", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridgeSensitiveKey(c.key), c.sensitive) << "key: " << c.key;
  }
}

// Parses with exact number text so that 1.50 and 1e3 survive into the expected output. Bad input
// fails the test but still returns null.
json::Value exactJSON(std::string_view text) {
  Result<json::Value> value = json::parseExact(text, json::NumberMode::ExactText);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json::Value());
}

// Written objects come out in key byte order. A sensitive key's value is replaced whole whatever
// its type. Only a key exactly "inputSchema" switches that rule off below it, so a capitalised or
// space-led name does not.
TEST(RedactBridgeValue, MembersAndSchemas) {
  ScopedHome home("/home/user");
  const TextCase cases[] = {
      {R"({"token":"abc","nested":{"apikey":5}})",
       R"({"nested":{"apikey":"[redacted]"},"token":"[redacted]"})"},
      {R"({"authorization":{"a":1},"api_key":[1],"implementation_prompt":null,"x":1.50})",
       R"({"api_key":"[redacted]","authorization":"[redacted]","implementation_prompt":"[redacted]","x":1.50})"},
      {R"(["see /etc/x",true,null,1e3,{"t":"token=abc"}])",
       R"(["see [local path]",true,null,1e3,{"t":"token=[redacted]"}])"},
      // Inside a tool's input schema, argument names are not credentials; texts still pass
      // through the patterns.
      {R"({"tools":[{"name":"t","inputSchema":{"properties":{"token":{"type":"string","description":"see /etc/x"},"implementation_prompt":{"type":"string"}}}}]})",
       R"({"tools":[{"inputSchema":{"properties":{"implementation_prompt":{"type":"string"},"token":{"description":"see [local path]","type":"string"}}},"name":"t"}]})"},
      {R"({"InputSchema":{"token":"x"}})", R"({"InputSchema":{"token":"[redacted]"}})"},
      {R"({" inputSchema":{"token":"x"}})", R"({" inputSchema":{"token":"[redacted]"}})"},
      // Keys pass through the patterns too, so no path leaves as a member name.
      {R"({"/home/user/secret.txt":1,"see /etc/x":2})",
       R"({"[local path]":1,"see [local path]":2})"},
  };
  for (const TextCase& c : cases) {
    json::Value input = exactJSON(c.input);
    const json::Value before = input;
    EXPECT_EQ(json::write(redactBridgeValue(input)), c.want) << "input: " << c.input;
    // redactBridgeValue works on a copy, so the caller's value must compare equal afterwards.
    EXPECT_EQ(input, before) << "the input must not change";
  }
}

// With the schema flag set, both keys keep their values and only the strings inside them are
// patterned; without it, each value is replaced whole.
TEST(RedactBridgeValueInContext, SchemaFlagKeepsSensitiveKeys) {
  json::Value input = exactJSON(R"({"token":"token=abc","apikey":{"x":"/etc/x"}})");
  EXPECT_EQ(json::write(redactBridgeValueInContext(input, true)),
            R"({"apikey":{"x":"[local path]"},"token":"token=[redacted]"})");
  EXPECT_EQ(json::write(redactBridgeValueInContext(input, false)),
            R"({"apikey":"[redacted]","token":"[redacted]"})");
}

// White space around one JSON value is dropped and 1.50 comes back as 1.5. Two values in a row, or
// text that is not JSON, take the string path and keep their bytes as they are.
TEST(RedactBridgePayload, JsonIsReencodedAndTextIsPatterned) {
  ScopedHome home("/home/user");
  const TextCase cases[] = {
      {R"( {"id":1.50,"b":"/etc/x","c":"\u003c"} )",
       R"({"b":"[local path]","c":"\u003c","id":1.5})"},
      {R"([1, "token=abc"])", R"([1,"token=[redacted]"])"},
      {R"("/home/user/x")", R"("[local path]")"},
      {"not json /etc/x\nline token=abc", "not json [local path]\nline token=[redacted]"},
      {R"({"a":"/etc/x"} {"b":2})", R"({"a":"[local path]"} {"b":2})"},
      {"1e400 /etc/x", "1e400 [local path]"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(redactBridgePayload(c.input), c.want) << "input: " << c.input;
  }
}

// The second payload has a space before the closing brackets. Because the JSON path would
// re-encode without it, seeing the space kept shows that the text path was taken.
TEST(RedactBridgePayload, DeepNestingWithinTheReaderLimit) {
  ScopedHome home("/home/user");
  constexpr size_t kDepth = 10000;
  const std::string open(kDepth, '[');
  const std::string close(kDepth, ']');
  // Compared with EXPECT_TRUE so that a failure does not print 20,000 brackets.
  EXPECT_TRUE(redactBridgePayload(open + "\"/etc/x\"" + close) ==
              open + "\"[local path]\"" + close);
  // One level more is not JSON to the reader: the text patterns still apply.
  EXPECT_TRUE(redactBridgePayload("[" + open + "\"/etc/x\" " + close + "]") ==
              "[" + open + "\"[local path]\" " + close + "]");
}

}  // namespace
}  // namespace zindlebot::bridge

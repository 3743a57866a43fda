/*
 * Tests for the writer's string escaping, float formatting, whole-value output in both forms, and
 * the streaming Writer. Escaping rows cover each escape rule and invalid UTF-8. Float rows check
 * that appendDouble writes text that reads back to the identical double, in decimal form from 1e-6
 * up to below 1e21 and in exponent form outside that range. The streaming tests show that streamed
 * keys keep the order they were written in, while a Value object passed in is written in its map's
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/json.h"
#include "common/text.h"

namespace zindlebot::json {
namespace {

using namespace std::string_literals;

// Each row is appended once after an existing "x", which must be kept, and once written through
// write; both must give the same literal.
TEST(JsonWriter, EscapesStrings) {
  struct Case {
    std::string input;
    std::string written;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain / text", R"("plain / text")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f\x01\x1f", R"("\u0008\u000c\u0001\u001f")"},
      {"a\0b"s, R"("a\u0000b")"},
      {"<a href=x>&amp;</a>", R"("\u003ca href=x\u003e\u0026amp;\u003c/a\u003e")"},
      {"\x7f", "\"\x7f\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays as it is
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    appendString(out, c.input);
    EXPECT_EQ(out, "x" + c.written) << quote(c.input);
    EXPECT_EQ(write(Value(c.input)), c.written) << quote(c.input);
  }
}

// Each row is also read back in Float64 mode, so the text must round-trip to the identical double.
// 0.1 + 0.2 needs 17 digits; 1e-6 stays decimal but 1e-7 takes exponent form; 1e20 is written in
// full while 1e21 becomes 1e+21.
TEST(JsonWriter, WritesShortestFloats) {
  struct Case {
    double value;
    std::string written;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e-6, "0.000001"},
      {1.234e-6, "0.000001234"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.2345e-10, "1.2345e-10"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-32601, "-32601"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    // appendDouble returns true for every finite double, and the existing "x" in front must be
    // kept.
    EXPECT_TRUE(appendDouble(out, c.value));
    EXPECT_EQ(out, "x" + c.written);
    EXPECT_EQ(write(Value(c.value)), c.written);
    auto back = parseExact(c.written, NumberMode::Float64);
    ASSERT_TRUE(back) << c.written;
    EXPECT_EQ(back->asDouble(), c.value) << c.written;
  }
}

// appendDouble refuses NaN and both infinities and leaves the output untouched; write then puts
// null in their place, and the next element still follows with its comma.
TEST(JsonWriter, NonFiniteFloatsAreNotNumbers) {
  for (double d :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    std::string out = "x";
    EXPECT_FALSE(appendDouble(out, d));
    EXPECT_EQ(out, "x");
    EXPECT_EQ(write(Value(Array{Value(d), Value(1)})), "[null,1]");
  }
}

// Each value is written compact and indented; empty containers stay on one line in both forms, and
// keys follow the map's ascending byte order.
TEST(JsonWriter, WritesValues) {
  struct Case {
    Value value;
    std::string compact;
    std::string indented;
  };
  const Case cases[] = {
      {Value(), "null", "null"},
      {Value(true), "true", "true"},
      {Value::numberText("1.50"), "1.50", "1.50"},
      {Value(Object{}), "{}", "{}"},
      {Value(Array{}), "[]", "[]"},
      // Keys in ascending byte order: upper case before lower case, multi-byte last.
      {Value(Object{{"b", Value(1)},
                    {"a", Value(2)},
                    {"B", Value(3)},
                    {"\xC3\xA9", Value(4)},
                    {"aa", Value(5)}}),
       "{\"B\":3,\"a\":2,\"aa\":5,\"b\":1,\"\xC3\xA9\":4}",
       "{\n  \"B\": 3,\n  \"a\": 2,\n  \"aa\": 5,\n  \"b\": 1,\n  \"\xC3\xA9\": 4\n}"},
      {Value(Object{{"a", Value(Array{Value(1), Value(Object{})})},
                    {"b", Value(Array{})},
                    {"c", Value(Object{{"d", Value()}})},
                    {"e<", Value::numberText("-0")}}),
       R"({"a":[1,{}],"b":[],"c":{"d":null},"e\u003c":-0})",
       R"({
  "a": [
    1,
    {}
  ],
  "b": [],
  "c": {
    "d": null
  },
  "e\u003c": -0
})"},
      {Value(Array{Value(Array{Value(Array{Value("x")})})}), R"([[["x"]]])",
       "[\n  [\n    [\n      \"x\"\n    ]\n  ]\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write(c.value), c.compact);
    EXPECT_EQ(writeIndented(c.value), c.indented);
  }
}

// Streamed keys keep their call order (jsonrpc, id, result), but the object passed to value is
// written in key order, so "text" comes before "type".
TEST(JsonWriter, StreamsRecordsInDeclaredOrder) {
  Writer w;
  w.beginObject();
  w.key("jsonrpc");
  w.string("2.0");
  w.key("id");
  w.value(Value::numberText("5"));
  w.key("result");
  w.value(Value(Object{
      {"content", Value(Array{Value(Object{{"type", Value("text")}, {"text", Value("Hi")}})})}}));
  w.endObject();
  EXPECT_EQ(w.text(),
            R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"text":"Hi","type":"text"}]}})");
}

// Mixes streamed containers with whole values. A nested value's indentation continues from the
// streamed level, and empty containers, whether streamed or whole, print as [] or {}.
TEST(JsonWriter, StreamsIndentedRecordsWithNestedValues) {
  Writer w(true);
  w.beginObject();
  w.key("name");
  w.string("a&b");
  w.key("list");
  w.value(Value(Array{Value(1), Value(Object{{"k", Value(true)}})}));
  w.key("none");
  w.beginArray();
  w.endArray();
  w.key("empty");
  w.value(Value(Object{}));
  w.key("items");
  w.beginArray();
  w.beginObject();
  w.key("ok");
  w.boolean(false);
  w.endObject();
  // The second element of items, after the closed object, gets the comma and a new line from
  // separate.
  w.null();
  w.endArray();
  w.endObject();
  EXPECT_EQ(w.take(), R"({
  "name": "a\u0026b",
  "list": [
    1,
    {
      "k": true
    }
  ],
  "none": [],
  "empty": {},
  "items": [
    {
      "ok": false
    },
    null
  ]
})");
}

// With no container open, a value writes no separator or new line, and an indented empty object
// closes on the same line as {}.
TEST(JsonWriter, StreamsTopLevelValues) {
  Writer compact;
  compact.value(Value(Array{Value("x")}));
  EXPECT_EQ(compact.text(), R"(["x"])");

  Writer indented(true);
  indented.beginObject();
  indented.endObject();
  EXPECT_EQ(indented.text(), "{}");
}

}  // namespace
}  // namespace zindlebot::json

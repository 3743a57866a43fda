/*
 * Tests for the Value type's typed access, asDouble, find, the number conversion toFloatNumbers,
 * and deep nesting. Typed accessors give nullopt or nullptr for a value of another kind rather
 * than converting it, and asDouble reads both held forms of a number. The deep tests build text at
 * exactly the reader's 10,000-level limit and one step past it. They then run the accepted value
 * through parsing, writing, copying, comparing and number conversion.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zindlebot::json {
namespace {

// boolean() is nullopt for every kind but Bool, including the string "true" and the number 1;
// nothing is converted.
TEST(JsonValue, TypedAccess) {
  EXPECT_EQ(Value(true).boolean(), true);
  EXPECT_EQ(Value(false).boolean(), false);
  EXPECT_EQ(Value().boolean(), std::nullopt);
  EXPECT_EQ(Value("true").boolean(), std::nullopt);
  EXPECT_EQ(Value(1).boolean(), std::nullopt);

  EXPECT_TRUE(Value().isNull());
  EXPECT_EQ(Value("s").kind(), Kind::String);
  EXPECT_EQ(Value(Array{}).kind(), Kind::Array);
  EXPECT_EQ(Value::numberText("1").kind(), Kind::Number);
}

// asDouble reads number text with the same rounding as the reader: "1e-400" underflows to 0 and
// "1e400" is too large, so it gives nullopt. Strings, booleans and null give nullopt too.
TEST(JsonValue, AsDouble) {
  struct Case {
    Value value;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {Value(1.5), 1.5},
      {Value(-3), -3.0},
      {Value::numberText("1.50"), 1.5},
      {Value::numberText("-0"), -0.0},
      {Value::numberText("12345678901234567890"), 12345678901234567890.0},
      {Value::numberText("1e-400"), 0.0},
      {Value::numberText("1e400"), std::nullopt},
      {Value("1"), std::nullopt},
      {Value(true), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.asDouble(), c.expected) << write(c.value);
  }
}

// find matches a key byte for byte, so "A" misses "a". The empty string is an ordinary key, and
// arrays and strings give nullptr even when they contain the text.
TEST(JsonValue, Find) {
  Value v(Object{{"a", Value(1)}, {"", Value("empty key")}});
  ASSERT_NE(v.find("a"), nullptr);
  EXPECT_EQ(*v.find("a"), Value(1));
  ASSERT_NE(v.find(""), nullptr);
  EXPECT_EQ(*v.find(""), Value("empty key"));
  EXPECT_EQ(v.find("b"), nullptr);
  EXPECT_EQ(v.find("A"), nullptr);
  EXPECT_EQ(Value(Array{Value("a")}).find("a"), nullptr);
  EXPECT_EQ(Value("a").find("a"), nullptr);
}

// A value read as text and then converted must equal the same text read in Float64 mode. The
// string "2" stays a string, and 1e-400 becomes 0.
TEST(JsonValue, ToFloatNumbers) {
  auto exact =
      parseExact(R"({"a":[1.50,"2",{"b":-0}],"c":1e-400,"d":true})", NumberMode::ExactText);
  ASSERT_TRUE(exact);
  auto converted = toFloatNumbers(*exact);
  ASSERT_TRUE(converted);
  auto floats = parseExact(write(*exact), NumberMode::Float64);
  ASSERT_TRUE(floats);
  EXPECT_EQ(*converted, *floats);
  EXPECT_EQ(write(*converted), R"({"a":[1.5,"2",{"b":-0}],"c":0,"d":true})");
  // The source is left as it was.
  EXPECT_EQ(write(*exact), R"({"a":[1.50,"2",{"b":-0}],"c":1e-400,"d":true})");

  // One number too large fails the whole conversion, and the message names its text; the element
  // already held as a double is left alone.
  auto tooLarge = toFloatNumbers(Value(Array{Value(1.0), Value::numberText("-1e309")}));
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().text(), "number -1e309 out of range of a 64-bit float");
}

// Builds depth copies of open, then inner, then depth copies of close: nested(2, "[", "]", "1") is
// "[[1]]".
std::string nested(size_t depth, std::string_view open, std::string_view close,
                   std::string_view inner) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) {
    text += open;
  }
  text += inner;
  for (size_t i = 0; i < depth; ++i) {
    text += close;
  }
  return text;
}

// The reader's depth limit, and every walk over a value at that depth: parsing, writing,
// copying, comparing, converting numbers and tearing down (at the end of each round).
TEST(JsonValue, DeepNestingStaysWithinTheStack) {
  struct Case {
    std::string open;
    std::string close;
    size_t levelsPerStep;
  };
  // Three shapes of nesting: plain arrays; objects whose only member opens the next level; and
  // arrays holding an object whose member opens the next level, which adds two levels per step.
  const Case shapes[] = {{"[", "]", 1}, {R"({"k":)", "}", 1}, {R"([{"a":1,"k":)", "}]", 2}};
  for (const auto& shape : shapes) {
    // Turns the 10,000-level limit into a step count: 10,000 steps of the first two shapes, 5,000
    // of the third.
    size_t steps = 10'000 / shape.levelsPerStep;
    std::string limit = nested(steps, shape.open, shape.close, "1.50");
    // One more step goes past the limit, by one level for the first two shapes and by two for the
    // third.
    std::string tooDeep = nested(steps + 1, shape.open, shape.close, "1.50");
    for (auto mode : {NumberMode::ExactText, NumberMode::Float64}) {
      auto refused = parseFirst(tooDeep, mode);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error().text().find("nesting deeper than 10000 levels"), std::string::npos)
          << refused.error().text();
      EXPECT_FALSE(parseExact(tooDeep, mode));
    }
    // The written text must equal the input exactly: ExactText keeps "1.50", and each object has a
    // single key, so key order cannot differ.
    auto v = parseExact(limit, NumberMode::ExactText);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(write(*v), limit);
    Value copy = *v;
    EXPECT_EQ(copy, *v);
    // Wrapping the copy in one more array makes it differ, so the comparison above is not
    // trivially true.
    copy = Value(Array{copy});
    EXPECT_FALSE(copy == *v);
    auto floats = toFloatNumbers(*v);
    ASSERT_TRUE(floats);
    EXPECT_EQ(*floats, *parseExact(limit, NumberMode::Float64));
    // Writer::value writes the value at the writer's current level, here inside one streamed
    // array, so the output reaches 10,001 levels.
    Writer w;
    w.beginArray();
    w.value(*v);
    w.endArray();
    EXPECT_EQ(w.text(), "[" + limit + "]");
  }
}

// Indented output at the full depth; reading it back shows that the reader skips the long runs of
// indentation.
TEST(JsonValue, DeepNestingIndented) {
  std::string limit = nested(10'000, "[", "]", "1");
  auto v = parseExact(limit, NumberMode::ExactText);
  ASSERT_TRUE(v);
  std::string indented = writeIndented(*v);
  EXPECT_EQ(indented.substr(0, 11), "[\n  [\n    [");
  // 20,001 lines: brackets and "1", a line feed after all but the last, and two spaces per
  // level in front: 2 * (2 * (0 + 1 + ... + 9,999) + 10,000) spaces.
  EXPECT_EQ(indented.size(), 20'001u + 20'000u + 200'000'000u);
  auto reread = parseExact(indented, NumberMode::ExactText);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *v);
}

}  // namespace
}  // namespace zindlebot::json

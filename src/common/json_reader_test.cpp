/*
 * Tests for parseFirst and parseExact, mostly driven by tables. An accepted input is checked by
 * writing its value back in compact form, so one expected string shows key order, number text and
 * decoded string bytes at once. A refused input is checked by a fragment of its error message. The
 * read helper lets one table mix both entry points and both number modes. Further tests look at
 * the held number variant directly, at NUL bytes inside strings, and at text that survives a write
 * and a second read unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/text.h"

namespace zindlebot::json {
namespace {

using namespace std::string_literals;

// Which public entry point a row goes through: First stops after the first value, while Exact also
// requires that only white space follows it.
enum class Entry { First, Exact };

// Sends a row to parseFirst or parseExact, so both kinds of row can share one table and one loop.
Result<Value> read(Entry entry, std::string_view text, NumberMode mode) {
  return entry == Entry::First ? parseFirst(text, mode) : parseExact(text, mode);
}

// The UTF-8 bytes of U+FFFD, which the reader puts in place of each invalid byte and each escaped
// surrogate outside a pair.
const std::string kFFFD = "\xEF\xBF\xBD";

// Each accepted input with its compact rewrite, which shows every member, number text and
// decoded string byte of the value read.
TEST(JsonReader, Accepts) {
  struct Case {
    std::string input;
    Entry entry;
    NumberMode mode;
    std::string written;
  };
  // Short aliases keep each table row on a line or two.
  const auto First = Entry::First;
  const auto Exact = Entry::Exact;
  const auto Text = NumberMode::ExactText;
  const auto Float = NumberMode::Float64;
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", Exact, Text,
       R"({"id":7,"jsonrpc":"2.0","method":"ping"})"},
      {" \t\r\n{ \"a\" : [ 1 , true , false , null ] } \n", Exact, Text,
       R"({"a":[1,true,false,null]})"},
      // The first value of a line: whatever follows it is ignored.
      {R"({"a":1}{"b":2})", First, Text, R"({"a":1})"},
      {R"(  {"a":1} trailing words)", First, Text, R"({"a":1})"},
      {"[1]]", First, Text, "[1]"},
      {"123abc", First, Text, "123"},
      {"01", First, Text, "0"},
      {"-0x", First, Text, "-0"},
      {"truex", First, Text, "true"},
      {"\"s\"\"t\"", First, Text, "\"s\""},
      // Numbers kept as written.
      {"1.50", Exact, Text, "1.50"},
      {"12345678901234567890", Exact, Text, "12345678901234567890"},
      {"-12345678901234567890123.5e-3", Exact, Text, "-12345678901234567890123.5e-3"},
      {"[1E+3,1e3,-0,0.0]", Exact, Text, "[1E+3,1e3,-0,0.0]"},
      {"1e400", Exact, Text, "1e400"},
      // Numbers as 64-bit floats.
      {"1.50", Exact, Float, "1.5"},
      {"[1E+3,-0,0.0,1e21,1e-7,0.000001]", Exact, Float, "[1000,-0,0,1e+21,1e-7,0.000001]"},
      {"12345678901234567890", Exact, Float, "12345678901234567000"},
      {"9007199254740993", Exact, Float, "9007199254740992"},
      {"0.1", Exact, Float, "0.1"},
      {"1.7976931348623157e308", Exact, Float, "1.7976931348623157e+308"},
      {"5e-324", Exact, Float, "5e-324"},
      {"3e-324", Exact, Float, "5e-324"},  // rounds up to the smallest subnormal
      {"[1e-400,-1e-400,0.0000e-99999]", Exact, Float, "[0,-0,0]"},
      // Duplicate keys: the last wins, wherever it stands.
      {R"({"a":1,"b":2,"a":{"c":3}})", Exact, Text, R"({"a":{"c":3},"b":2})"},
      {R"({"a":{"x":1},"a":2})", Exact, Text, R"({"a":2})"},
      // Escapes.
      {R"("\"\\\/\b\f\n\r\t")", Exact, Text, R"("\"\\/\u0008\u000c\n\r\t")"},
      {R"("a\u0000b")", Exact, Text, R"("a\u0000b")"},
      {R"("\u00e9\u20AC\ud83d\ude00")", Exact, Text, "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      // An escaped surrogate outside a pair decodes as U+FFFD; what follows it stays.
      {R"("\ud800")", Exact, Text, "\"" + kFFFD + "\""},
      {R"("\udc00x")", Exact, Text, "\"" + kFFFD + "x\""},
      {R"("\ud800\u0041")", Exact, Text, "\"" + kFFFD + "A\""},
      {R"("\ud800\ud800\udc00")", Exact, Text, "\"" + kFFFD + "\xF0\x90\x80\x80\""},
      {R"({"\udfff":"\ud83d"})", Exact, Text, "{\"" + kFFFD + "\":\"" + kFFFD + "\"}"},
      {R"("\\ud800")", Exact, Text, R"("\\ud800")"},  // an escaped backslash, then text
      // Invalid UTF-8: one U+FFFD per invalid byte, in strings and keys.
      {"\"a\xFF"
       "b\"",
       Exact, Text, "\"a" + kFFFD + "b\""},
      {"\"\xE2\x82\"", Exact, Text, "\"" + kFFFD + kFFFD + "\""},
      {"\"\xED\xA0\x80\"", Exact, Text, "\"" + kFFFD + kFFFD + kFFFD + "\""},
      {"\"\xC0\xAF\"", Exact, Text, "\"" + kFFFD + kFFFD + "\""},
      {"\"\xF4\x90\x80\x80\"", Exact, Text, "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
      {"{\"k\xFF\":1,\"k\xFE\":2}", Exact, Text, "{\"k" + kFFFD + "\":2}"},
      {"\"\xC3\xA9\xEF\xBF\xBD\xE2\x80\xA8\"", Exact, Text, "\"\xC3\xA9\xEF\xBF\xBD\\u2028\""},
  };
  // The expected text is compact output, so object keys in it appear in the writer's key order,
  // not the input's: the first row's "id" moves ahead of "jsonrpc".
  for (const auto& c : cases) {
    auto v = read(c.entry, c.input, c.mode);
    // ASSERT stops this row before *v is written when the read failed, and prints the quoted input
    // with the reader's message.
    ASSERT_TRUE(v) << quote(c.input) << ": " << v.error().text();
    EXPECT_EQ(write(*v), c.written) << quote(c.input);
  }
}

// The same document read in both modes: ExactText holds the source text "1.50" as a string, and
// Float64 holds doubles, with the integer 20 also arriving as 20.0.
TEST(JsonReader, KeepsNumberTextOrReadsFloat) {
  auto exact = parseExact(R"({"id":1.50,"n":20})", NumberMode::ExactText);
  ASSERT_TRUE(exact);
  ASSERT_NE(exact->find("id")->number(), nullptr);
  // The extra parentheses keep the comma inside the variant's template arguments from splitting
  // the macro's arguments.
  EXPECT_EQ(exact->find("id")->number()->held, (std::variant<std::string, double>("1.50")));

  auto floats = parseExact(R"({"id":1.50,"n":20})", NumberMode::Float64);
  ASSERT_TRUE(floats);
  EXPECT_EQ(floats->find("id")->number()->held, (std::variant<std::string, double>(1.5)));
  EXPECT_EQ(floats->find("n")->number()->held, (std::variant<std::string, double>(20.0)));
}

// Escaped NUL characters become real zero bytes inside the decoded std::string, in the middle of a
// string and as its only byte.
TEST(JsonReader, KeepsNulBytesInStrings) {
  auto v = parseExact(R"(["a\u0000b","\u0000"])", NumberMode::ExactText);
  ASSERT_TRUE(v);
  // The s suffix makes std::string literals that count the embedded NUL; a plain "a\0b" converted
  // to std::string would stop at the NUL and compare as "a".
  EXPECT_EQ(*(*v->array())[0].string(), "a\0b"s);
  EXPECT_EQ(*(*v->array())[1].string(), "\0"s);
}

// Each malformed input must fail with a message containing the row's fragment. Only a fragment is
// compared, so the last Exact row can leave out the offset, and end-of-input rows match a message
// that has no offset.
TEST(JsonReader, RefusesMalformedInput) {
  struct Case {
    std::string input;
    Entry entry;
    NumberMode mode;
    std::string error;
  };
  const auto First = Entry::First;
  const auto Exact = Entry::Exact;
  const auto Text = NumberMode::ExactText;
  const auto Float = NumberMode::Float64;
  // describeFailure gives this text, with no offset, both for an incomplete parse and when the
  // failing offset lies at or past the end of the text, as with "" or "[1,2".
  const std::string eof = "unexpected end of JSON input";
  const Case cases[] = {
      {"", First, Text, eof},
      {" \n\t", First, Text, eof},
      {R"({"a":)", First, Text, eof},
      {"[1,2", First, Text, eof},
      {R"("abc)", First, Text, eof},
      {"-", First, Text, eof},
      {"1.", First, Text, eof},
      {"nul", First, Text, eof},
      {R"({"a" 1})", First, Text, "invalid character '1' at offset 5"},
      {"[1,]", First, Text, "invalid character ']' at offset 3"},
      {R"({"a":1,})", First, Text, "invalid character '}' at offset 7"},
      {"{1:2}", First, Text, "invalid character '1' at offset 1"},
      {"// note\n{}", First, Text, "invalid character '/' at offset 0"},
      {"/*x*/{}", First, Text, "invalid character '/' at offset 0"},
      {"\xEF\xBB\xBF{}", First, Text, "invalid character '\\xef' at offset 0"},
      {"1.x", First, Text, "invalid character 'x' at offset 2"},
      {"1ex", First, Text, "invalid character 'x' at offset 2"},
      {"+1", First, Text, "invalid character '+' at offset 0"},
      {".5", First, Text, "invalid character '.' at offset 0"},
      {"NaN", First, Text, "invalid character 'N' at offset 0"},
      {"'a'", First, Text, "invalid character ''' at offset 0"},
      {"\"a\x01\"", First, Text, "invalid character '\\x01' at offset 2"},
      {"\"a\tb\"", First, Text, "invalid character '\\x09' at offset 2"},
      {R"("\x")", First, Text, "invalid character 'x' at offset 2"},
      {R"("\u12g4")", First, Text, "invalid character 'g' at offset 5"},
      // Exactly one value: only white space may follow it.
      {"{} x", Exact, Text, "invalid character 'x' after top-level value at offset 3"},
      {"1 2", Exact, Text, "invalid character '2' after top-level value at offset 2"},
      {"123abc", Exact, Text, "invalid character 'a' after top-level value at offset 3"},
      {R"({"a":1}{"b":2})", Exact, Text, "invalid character '{' after top-level value"},
      // A float read fails on a number beyond the float range, as the whole decode.
      {"1e400", Exact, Float, "number out of range of a 64-bit float"},
      {R"({"a":[-1.8e308]})", First, Float, "number out of range of a 64-bit float"},
  };
  // The loop runs every row through the same checks: the read must fail, and the message must
  // contain the row's fragment.
  for (const auto& c : cases) {
    auto v = read(c.entry, c.input, c.mode);
    // If a read unexpectedly succeeds, the message shows what it produced; ASSERT stops the row
    // before v.error() is used.
    ASSERT_FALSE(v) << quote(c.input) << " read as " << write(*v);
    EXPECT_NE(v.error().text().find(c.error), std::string::npos)
        << quote(c.input) << ": " << v.error().text();
    // Messages stay on one line: describeCharacter shows a control byte in escaped form, such as
    // '\x09' for a tab.
    EXPECT_EQ(v.error().text().find('\n'), std::string::npos);
  }
}

// Each input is read in both modes, then written both compact and indented and read again. The
// second value must equal the first and give the same compact text, so neither writer form loses
// anything the reader keeps. The third input is invalid UTF-8, which the first read turns into two
// U+FFFD characters, so later rounds see valid text.
TEST(JsonReader, RoundTripsThroughTheWriter) {
  const std::string inputs[] = {
      R"({"jsonrpc":"2.0","id":"abc","method":"tools/call","params":{"name":"web_search","arguments":{"query":"a<b & c>d","max":5}}})",
      R"([[],{},[{}],"\u2028\u2029","\u001f\u007f",-0,1.0e+2,"é"])",
      "\"\xFF\xC0\"",
  };
  for (const auto& input : inputs) {
    for (auto mode : {NumberMode::ExactText, NumberMode::Float64}) {
      auto first = parseExact(input, mode);
      ASSERT_TRUE(first) << input;
      // Both writer forms are read back by the same Exact entry point, so indented output must
      // hold nothing but one value and white space.
      for (const std::string& text : {write(*first), writeIndented(*first)}) {
        auto second = parseExact(text, mode);
        ASSERT_TRUE(second) << text;
        EXPECT_EQ(*second, *first) << text;
        EXPECT_EQ(write(*second), write(*first));
      }
    }
  }
}

}  // namespace
}  // namespace zindlebot::json

#include "app/bridge/log_text.h"

#include <string>

#include "gtest/gtest.h"

namespace zindlebot::bridge {
namespace {

TEST(TrimForLog, OneLineAndBounded) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  const std::string a500(500, 'a');
  const Case cases[] = {
      {"empty", "", ""},
      {"short kept", R"({"id":1})", R"({"id":1})"},
      {"line feeds escaped", "a\nb\n", "a\\nb\\n"},
      {"carriage return kept", "a\r\nb", "a\r\\nb"},
      {"exactly 500 bytes kept", a500, a500},
      {"501 bytes cut", a500 + "b", a500 + "..."},
      {"2000 bytes cut", std::string(2000, 'x'), std::string(500, 'x') + "..."},
      // The escape makes the text longer; the cut counts the escaped text.
      {"escape counts two bytes", std::string(499, 'a') + "\n", std::string(499, 'a') + "\\..."},
      {"escape fits exactly", std::string(498, 'a') + "\n", std::string(498, 'a') + "\\n"},
      // A two-byte character at the cut is split.
      {"cut splits a character", std::string(499, 'a') + "\xc3\xa9",
       std::string(499, 'a') + "\xc3..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimForLog(c.in), c.want);
  }
}

}  // namespace
}  // namespace zindlebot::bridge

#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zindlebot {
namespace {

TEST(DecodeRune, ValidAndInvalidSequences) {
  struct Case {
    std::string input;
    char32_t code;
    size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // a real U+FFFD is three bytes long
      {"\x80", 0xFFFD, 1},          // lone continuation byte
      {"\xC0\x80", 0xFFFD, 1},      // overlong NUL
      {"\xC1\xBF", 0xFFFD, 1},      // overlong
      {"\xE0\x80\xAF", 0xFFFD, 1},  // overlong three-byte form
      {"\xED\xA0\x80", 0xFFFD, 1},  // surrogate U+D800
      {"\xF0\x80\x80\x80", 0xFFFD, 1},
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
      {"\xE2\x82", 0xFFFD, 1},  // truncated
      {"\xE2\x82x", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    Rune r = decodeRune(c.input, 0);
    EXPECT_EQ(r.code, c.code) << quote(c.input);
    EXPECT_EQ(r.length, c.length) << quote(c.input);
  }
  EXPECT_EQ(decodeRune("ab", 2).length, 0u);
}

TEST(AppendRune, EncodesAndReplacesInvalidValues) {
  struct Case {
    char32_t code;
    std::string expected;
  };
  const Case cases[] = {
      {U'a', "a"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    appendRune(out, c.code);
    EXPECT_EQ(out, "x" + c.expected) << static_cast<uint32_t>(c.code);
    if (c.expected != "\xEF\xBF\xBD") {
      Rune back = decodeRune(c.expected, 0);
      EXPECT_EQ(back.code, c.code);
      EXPECT_EQ(back.length, c.expected.size());
    }
  }
}

TEST(IsUnicodeSpace, WhiteSpaceSetOnly) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                     0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(isUnicodeSpace(c)) << std::hex << static_cast<uint32_t>(c);
  }
  // Zero-width space, BOM, next-to-space controls and the separators' neighbours are not.
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x1FFF, 0x200B, 0x2027, 0x202A,
                     0x2060, 0x180E, 0xFEFF, 0xFFFD}) {
    EXPECT_FALSE(isUnicodeSpace(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r ", ""},
      {"  lumacot  ", "lumacot"},
      {"\xC2\xA0\xE3\x80\x80word\xE2\x80\xA8\xC2\x85", "word"},  // NBSP, ideographic, LS, NEL
      {" a b ", "a b"},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space stays
      {" \xFF ", "\xFF"},                                          // invalid byte is kept
      {"\xFF\xFE", "\xFF\xFE"},
      {"x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpace(c.input), c.expected) << quote(c.input);
  }
}

TEST(SplitArgs, SplitsAtRunsOfWhiteSpaceWithoutQuoting) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string input;
    Words expected;
  };
  const Case cases[] = {
      {"", {}},
      {" \t \n ", {}},
      {"  serve   --debug ", {"serve", "--debug"}},
      {"a\tb\nc\r\nd", {"a", "b", "c", "d"}},
      {"say 'hello world'", {"say", "'hello", "world'"}},
      {"\"a b\"", {"\"a", "b\""}},
      {"x\xE3\x80\x80y\xC2\xA0z", {"x", "y", "z"}},
      {"a\\ b", {"a\\", "b"}},
      {"\xFF \xFE", {"\xFF", "\xFE"}},
      {"one", {"one"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitArgs(c.input), c.expected) << quote(c.input);
  }
}

TEST(Quote, MatchesGoQuoting) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"lumacot", R"("lumacot")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"'single'", R"("'single'")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xC2\x80", R"("\u0080")"},              // C1 control
      {"\xC2\x85", R"("\u0085")"},              // NEL: a control, not printable
      {"\xC2\xA0", R"("\u00a0")"},              // no-break space: only U+0020 is printable
      {"\xE3\x80\x80", R"("\u3000")"},          // ideographic space
      {"\xC2\xAD", R"("\u00ad")"},              // soft hyphen (format)
      {"\xE2\x80\x8B", R"("\u200b")"},          // zero-width space (format)
      {"\xE2\x80\xA8", R"("\u2028")"},          // line separator
      {"\xEF\xBB\xBF", R"("\ufeff")"},          // byte-order mark
      {"\xEE\x80\x80", R"("\ue000")"},          // private use
      {"\xCD\xB8", R"("\u0378")"},              // unassigned
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},  // language tag (format, above U+FFFF)
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},  // noncharacter
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},     // a real U+FFFD is printable
      {"\xFF", R"("\xff")"},
      {"a\xC3(b", R"("a\xc3(b")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate: three invalid bytes
      {"e\xCC\x81", "\"e\xCC\x81\""},         // combining mark kept
      {"\xD9\xA0", "\"\xD9\xA0\""},           // Arabic-Indic digit zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.input), c.expected) << c.expected;
  }
}

TEST(CaseMapping, SimplePerCodePointMapping) {
  struct Case {
    std::string input;
    std::string lower;
    std::string upper;
  };
  const Case cases[] = {
      {"LumaCot-123", "lumacot-123", "LUMACOT-123"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // Été
      {"\xC4\xB0", "i", "\xC4\xB0"},                 // U+0130 lower-cases to one byte
      {"\xC4\xB1", "\xC4\xB1", "I"},                 // dotless i
      {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},          // ß has no simple upper case
      {"\xE1\xBA\x9E", "\xC3\x9F", "\xE1\xBA\x9E"},  // ẞ lower-cases to ß
      {"\xC7\x85", "\xC7\x86", "\xC7\x84"},          // title-case Dž
      {"\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3"},  // no final-sigma rule
      {"\xE2\x84\xAA", "k", "\xE2\x84\xAA"},                         // Kelvin sign
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3",
       "A\xFF"
       "B\xC3"},  // invalid bytes kept as they are
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLower(c.input), c.lower) << quote(c.input);
    EXPECT_EQ(toUpper(c.input), c.upper) << quote(c.input);
  }
}

TEST(EqualFold, SimpleCaseFolding) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"LumaCot", "lumacot", true},
      {"lumacot", "lumacot-web", false},
      {"lumacot-web", "lumacot", false},
      {"Go", "GO", true},
      {"k", "\xE2\x84\xAA", true},  // Kelvin sign folds to k
      {"s", "\xC5\xBF", true},      // long s folds to s
      {"S", "\xC5\xBF", true},
      {"\xCF\x82", "\xCE\xA3", true},      // final sigma and capital sigma
      {"\xCF\x91", "\xCE\x98", true},      // theta symbol
      {"\xC3\x9F", "\xE1\xBA\x9E", true},  // ß and capital sharp s
      {"\xC3\x9F", "ss", false},           // no full folding
      {"\xC7\x85", "\xC7\x84", true},      // title case Dž
      {"\xC7\x85", "\xC7\x86", true},
      {"\xC4\xB0", "i", false},  // dotted capital I folds only to itself
      {"\xC4\xB0", "I", false},
      {"\xC4\xB1", "I", false},  // dotless i too
      {"\xC4\xB1", "i", false},
      {"\xC4\xB0", "\xC4\xB0", true},
      {"\xE1\x8F\xB8", "\xE1\x8F\xB0", true},  // Cherokee small and capital ye
      {"\xEA\xAD\xB0", "\xE1\x8E\xA0", true},  // Cherokee small and capital a
      {"\xC3\xA9", "e\xCC\x81", false},        // no normalisation
      {"a\xFF", "A\xFF", true},
      {"\xFF", "\xFE", false},          // distinct invalid bytes stay distinct
      {"\xFF", "\xEF\xBF\xBD", false},  // an invalid byte is not U+FFFD
      {"abc", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << quote(c.a) << " vs " << quote(c.b);
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << quote(c.b) << " vs " << quote(c.a);
  }
}

TEST(Join, SeparatorOnlyBetweenItems) {
  EXPECT_EQ(join({}, " "), "");
  EXPECT_EQ(join({"git"}, " "), "git");
  EXPECT_EQ(join({"worktree", "add", ""}, " "), "worktree add ");
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
}

}  // namespace
}  // namespace zindlebot

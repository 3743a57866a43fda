#include "common/html_unescape.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/process.h"

namespace zindlebot {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(UnescapeHTML, NamedReferences) {
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;p&gt;", "<p>"},
      {"&amp", "&"},                // legacy name without ";"
      {"&ampx", "&x"},              // legacy name running into text
      {"&copy2024", "\u00a92024"},  // longest legacy prefix
      {"&notit;", "\u00acit;"},     // unknown name, legacy prefix "not"
      {"&notin;", "\u2209"},        // full name wins over its prefix
      {"&notin", "\u00acin"},       // "notin" needs its ";"
      {"&hellip;", "\u2026"},
      {"&hellip", "&hellip"},  // not a legacy name
      {"&nbsp;x", "\u00a0x"},
      {"&NotEqualTilde;", "\u2242\u0338"},  // two code points
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&Amp;", "&Amp;"},  // names are case-sensitive
      {"&AMP;", "&"},
      {"&unknown;", "&unknown;"},
      {"&;", "&;"},
      {"&", "&"},
      {"a & b", "a & b"},
      {"&&amp;", "&&"},
      {"&amp;amp;", "&amp;"},          // one pass only
      {"\xff&amp;\xfe", "\xff&\xfe"},  // invalid UTF-8 passes through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unescapeHTML(c.in), c.want) << c.in;
  }
}

TEST(UnescapeHTML, NumericReferences) {
  const Case cases[] = {
      {"&#65;", "A"},
      {"&#65", "A"},
      {"&#9 x", "\t x"},  // one digit, no ";"
      {"x&#9", "x\t"},    // one digit at the very end
      {"&#x41;", "A"},
      {"&#X41", "A"},
      {"&#x4aZ", "JZ"},
      {"&#65abc", "Aabc"},
      {"&#0;", "\ufffd"},
      {"&#xD800;", "\ufffd"},       // surrogate
      {"&#x110000;", "\ufffd"},     // past the last code point
      {"&#4294967361;", "\ufffd"},  // would wrap to 65 in 32 bits
      {"&#99999999999999999999999;", "\ufffd"},
      {"&#x10FFFF;", "\U0010ffff"},
      {"&#x80;", "\u20ac"},  // Windows-1252
      {"&#150;", "\u2013"},
      {"&#x9F;", "\u0178"},
      {"&#x81;", "\u0081"},  // a hole in Windows-1252 keeps its value
      {"&#x1;", "\x01"},     // controls and noncharacters are kept
      {"&#x7F;", "\x7f"},
      {"&#xFFFE;", "\ufffe"},
      {"&#13;", "\r"},
      {"&#;", "&#;"},
      {"&#", "&#"},
      {"&#x;", "&#x;"},
      {"&#xg", "&#xg"},
      {"&#a", "&#a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unescapeHTML(c.in), c.want) << c.in;
  }
}

// Pieces that the corpus strings are built from: references of every shape, their broken
// forms and the text around them.
std::vector<std::string> corpusPieces() {
  std::vector<std::string> pieces = {
      "&",
      "#",
      ";",
      "x",
      "X",
      "a",
      " ",
      "<",
      "\n",
      "\u00e9",
      "\u20ac",
      "&amp",
      "&lt",
      "&gt",
      "&copy",
      "&not",
      "&notin",
      "&hellip",
      "&nbsp",
      "&frac34",
      "&NotEqualTilde",
      "&CounterClockwiseContourIntegral",
      "&Amp",
      "&#",
      "&#x",
      "&#X",
      "0",
      "9",
      "f",
      "F",
      "g",
      "1234567",
      "&quot",
      "&yuml",
      "&Yuml",
      "&zwj",
      "&ampamp",
      "-",
      "&lang",
      "&langle",
  };
  // Numeric values around every boundary the decoder treats specially.
  for (unsigned v : {0u, 9u, 10u, 13u, 32u, 65u, 0x80u, 0x81u, 0x8Du, 0x9Fu, 0xA0u, 0xD7FFu,
                     0xD800u, 0xDFFFu, 0xE000u, 0xFFFDu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
    pieces.push_back("&#" + std::to_string(v) + ";");
    char hex[16];
    snprintf(hex, sizeof hex, "&#x%x", v);
    pieces.push_back(hex);
  }
  return pieces;
}

// Python's html.unescape follows HTML5 except that it drops controls and noncharacters,
// which HTML5 keeps (see the numeric table above); the oracle switches that one rule off.
TEST(UnescapeHTML, AgreesWithPythonOnGeneratedCorpus) {
  const std::vector<std::string> pieces = corpusPieces();
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  std::vector<std::string> corpus;
  std::string input;
  for (int n = 0; n < 4000; ++n) {
    std::string s;
    for (int k = length(rng); k > 0; --k) s += pieces[pick(rng)];
    corpus.push_back(s);
    for (unsigned char c : s) {
      char hex[3];
      snprintf(hex, sizeof hex, "%02x", c);
      input += hex;
    }
    input += '\n';
  }
  ProcessOptions options;
  options.input = input;
  options.stderrMode = StderrMode::Capture;
  ProcessRun run =
      runProcess({"python3", "-c",
                  "import sys, html\n"
                  "html._invalid_codepoints = set()\n"
                  "for line in sys.stdin:\n"
                  "    s = bytes.fromhex(line.strip()).decode('utf-8')\n"
                  "    print(html.unescape(s).encode('utf-8', 'surrogatepass').hex())\n"},
                 options);
  ASSERT_FALSE(run.error) << run.error->text() << "\n" << run.output.err;
  std::vector<std::string> expected;
  size_t start = 0;
  while (start < run.output.out.size()) {
    size_t end = run.output.out.find('\n', start);
    std::string hex = run.output.out.substr(start, end - start);
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    expected.push_back(bytes);
    start = end + 1;
  }
  ASSERT_EQ(expected.size(), corpus.size());
  int mismatches = 0;
  for (size_t i = 0; i < corpus.size() && mismatches < 10; ++i) {
    std::string got = unescapeHTML(corpus[i]);
    if (got != expected[i]) {
      ++mismatches;
      ADD_FAILURE() << "input " << corpus[i] << "\n got " << got << "\nwant " << expected[i];
    }
  }
}

}  // namespace
}  // namespace zindlebot

#include "search/snippets.h"

#include <gtest/gtest.h>

namespace zindlebot::search {
namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Snippet, WindowsAtBothEnds) {
  const std::string before = repeat("b", 200);
  const std::string after = repeat("a", 200);
  const std::string text = before + "MATCH" + after;
  const size_t start = before.size();
  const size_t end = start + 5;

  EXPECT_EQ(snippet(text, start, end),
            "..." + repeat("b", 90) + "MATCH" + repeat("a", 140) + "...");
  // 10 bytes in: nothing cut in front.
  const std::string early = repeat("x", 10) + "MATCH" + after;
  EXPECT_EQ(snippet(early, 10, 15), repeat("x", 10) + "MATCH" + repeat("a", 140) + "...");
  // Ending within 140 bytes of the end: nothing cut behind.
  const std::string late = before + "MATCH" + repeat("y", 140);
  EXPECT_EQ(snippet(late, 200, 205), "..." + repeat("b", 90) + "MATCH" + repeat("y", 140));
  EXPECT_EQ(snippet("short MATCH text", 6, 11), "short MATCH text");
}

TEST(Snippet, EllipsisFollowsTheWindowNotTheTrimmedText) {
  // The window starts at a space that trimming removes: the "..." still marks the cut.
  const std::string text = repeat("w", 10) + repeat(" ", 90) + "MATCH";
  EXPECT_EQ(snippet(text, 100, 105), "...MATCH");
}

TEST(Snippet, WidensToWholeCharacters) {
  // "é" is two bytes. 90 bytes before the match and 140 after it both fall on the second
  // byte of an "é", so the window grows by one byte at each end.
  const std::string pad = "\xc3\xa9";
  const std::string text = "a" + repeat(pad, 50) + "xMATCHy" + repeat(pad, 80);
  EXPECT_EQ(snippet(text, 102, 107), "..." + repeat(pad, 45) + "xMATCHy" + repeat(pad, 70) + "...");
  const std::string four = "\xf0\x9f\x98\x80";  // U+1F600, four bytes
  const std::string emoji = repeat(four, 30) + "MATCHy" + repeat(four, 40);
  EXPECT_EQ(snippet(emoji, 120, 125),
            "..." + repeat(four, 23) + "MATCHy" + repeat(four, 35) + "...");
}

TEST(Snippet, OffsetsOutsideTheTextAreClamped) {
  EXPECT_EQ(snippet("abc", 10, 20), "abc");
  EXPECT_EQ(snippet("abc", 2, 1), "abc");
  EXPECT_EQ(snippet("", 0, 0), "");
}

TEST(FindSnippets, CaseInsensitiveWithTheTextsOwnLetters) {
  auto found = findSnippets("kernel KERNEL Kernel", "Kernel", 10);
  ASSERT_EQ(found.size(), 3u);
  for (const std::string& s : found) EXPECT_EQ(s, "kernel KERNEL Kernel");

  found = findSnippets(std::string("Straße ") + "STRASSE", "straße", 5);
  EXPECT_EQ(found.size(), 1u);
  found = findSnippets("\u00c9T\u00c9 \u00e9t\u00e9", "\u00e9t\u00e9", 5);
  EXPECT_EQ(found.size(), 2u);
}

TEST(FindSnippets, LimitAndNoOverlap) {
  EXPECT_EQ(findSnippets("aaaa", "aa", 10).size(), 2u);
  EXPECT_EQ(findSnippets("x needle needle needle needle needle", "needle", 3).size(), 3u);
  EXPECT_TRUE(findSnippets("nothing here", "needle", 3).empty());
  EXPECT_TRUE(findSnippets("needle", "needle", 0).empty());
}

// Lower-casing shrinks U+0130 and U+212A to one byte each; the match must still be cut from
// the right place of the original text.
TEST(FindSnippets, PositionsMapBackWhenLowerCasingChangesLengths) {
  const std::string shrink = repeat("\u0130\u212a", 60);  // 300 bytes, 120 when lowered
  const std::string text = shrink + " target " + repeat("z", 200);
  auto found = findSnippets(text, "TARGET", 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("target"), std::string::npos) << found[0];
  EXPECT_EQ(found[0].substr(found[0].size() - 3), "...");

  // Ⱥ (two bytes) lower-cases to ⱥ (three): the text grows.
  const std::string grow = repeat("\u023a", 100);
  auto grown = findSnippets(grow + "target", "target", 1);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_EQ(grown[0].substr(grown[0].size() - 6), "target");

  // A match inside a changed character: the cut stays within the text.
  for (const std::string& s : findSnippets("\u0130", "i", 2)) EXPECT_LE(s.size(), 2u);
}

}  // namespace
}  // namespace zindlebot::search

#include "search/html_text.h"

#include <gtest/gtest.h>

namespace zindlebot::search {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(CleanupHTML, Table) {
  const Case cases[] = {
      {"<b>Kernel</b> &amp; <i>Tuning</i>", "Kernel & Tuning"},
      {"  a\t\n\r\fb  ", "a b"},
      {"&nbsp;a&nbsp;&nbsp;b&nbsp;", "a\u00a0\u00a0b"},  // trimmed at the ends only
      {"a<br/>b", "a b"},
      {"&lt;b&gt;not a tag&lt;/b&gt;", "<b>not a tag</b>"},  // decoded after tags are gone
      {"x < y > z", "x z"},                                  // "< y >" looks like a tag
      {"1 < 2", "1 < 2"},
      {"<a href=\"x\"\nclass=\"y\">multi\nline</a>", "multi line"},
      {"caf\xc3\xa9 \xff\xfe <b>\xe9t\xe9</b>", "caf\xc3\xa9 \xff\xfe \xe9t\xe9"},  // bytes kept
      {"a\u2003b", "a\u2003b"},  // Unicode spaces inside are not collapsed
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanupHTML(c.in), c.want) << c.in;
  }
}

TEST(PageText, Table) {
  const Case cases[] = {
      {"<script>var q = 'kernel';</script><p>text</p>", "text"},
      {"<SCRIPT type=\"x\">a</SCRIPT>b<Style>.c{}</STYLE>d", "b d"},
      {"<script>one</script>keep<script>two</script>", "keep"},
      // Up to the first closing tag only.
      {"<script>a</script>b</script>c", "b c"},
      {"<style>p { x: '</style>' }</style>after", "' } after"},
      // An unclosed script is just a tag.
      {"<script>never closed", "never closed"},
      // Binary bytes inside a script do not stop its removal.
      {"<script>\xff\xfe\x80</script>ok", "ok"},
      {"<!-- a comment -->visible", "visible"},
      {"<p>A &amp; B</p>\n\n<p>C&#x2014;D</p>", "A & B C\u2014D"},
      {"<unterminated", "<unterminated"},  // no ">": not a tag
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageText(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace zindlebot::search

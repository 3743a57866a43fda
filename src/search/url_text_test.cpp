/*
 * Pins formEncode, formDecode and parseURL with literal expectations: the encoder's exact escapes,
 * the decoder's refusal of truncated or non-hex escapes, and parsing that lower-cases only the
 * scheme while escaping raw UTF-8 instead of refusing it.
 */
#include "search/url_text.h"

#include <gtest/gtest.h>

namespace zindlebot::search {
namespace {

TEST(FormEncode, Table) {
  EXPECT_EQ(formEncode("kernel tuning"), "kernel+tuning");
  EXPECT_EQ(formEncode("a-b_c.d~e"), "a-b_c.d~e");
  EXPECT_EQ(formEncode("caf\u00e9 & cr\u00e8me"), "caf%C3%A9+%26+cr%C3%A8me");
  // '%' and '+' are escaped themselves, so the decoder never takes them for an escape or a space.
  EXPECT_EQ(formEncode("100%/+?=#"), "100%25%2F%2B%3F%3D%23");
  EXPECT_EQ(formEncode(""), "");
}

TEST(FormDecode, Table) {
  EXPECT_EQ(formDecode("a+b%20c"), "a b c");
  EXPECT_EQ(formDecode("%c3%A9"), "\u00e9");
  EXPECT_EQ(formDecode("%2520"), "%20");
  EXPECT_EQ(formDecode("%"), std::nullopt);
  EXPECT_EQ(formDecode("%2"), std::nullopt);
  EXPECT_EQ(formDecode("%zz"), std::nullopt);
}

TEST(ParseURL, LowerCasesTheSchemeAndKeepsTheRest) {
  auto url = parseURL("HTTPS://Example.COM/Path?Q=1#F");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->buffer(), "https://Example.COM/Path?Q=1#F");
  auto utf8 = parseURL("http://example.com/caf\u00e9?q=\u00fc");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->buffer(), "http://example.com/caf%C3%A9?q=%C3%BC");
  // A raw space is ASCII, so it is not escaped and the strict parser refuses it.
  auto bad = parseURL("http://exa mple.com/");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text().rfind("parse \"http://exa mple.com/\": ", 0), 0u)
      << bad.error().text();
}

}  // namespace
}  // namespace zindlebot::search

/*
 * Turns HTML into one line of plain text with regular-expression passes. Script and style elements
 * go first, then every tag; then character references are decoded and runs of white space
 * collapsed.
 */
#include "search/html_text.h"

#include "common/html_unescape.h"
#include "common/text.h"
#include "search/regex_scan.h"

namespace zindlebot::search {
namespace {

const RE2& scriptPattern() {
  static const auto re = compilePagePattern(R"((?is)<script[^>]*>.*?</script>)");
  return *re;
}

const RE2& stylePattern() {
  static const auto re = compilePagePattern(R"((?is)<style[^>]*>.*?</style>)");
  return *re;
}

const RE2& tagPattern() {
  static const auto re = compilePagePattern(R"((?s)<[^>]+>)");
  return *re;
}

const RE2& spacePattern() {
  static const auto re = compilePagePattern(R"(\s+)");
  return *re;
}

}  // namespace

std::string cleanupHTML(std::string_view fragment) {
  std::string text(fragment);
  // Tags are removed before decoding, so "&lt;b&gt;" survives as literal text rather than being
  // taken for a tag.
  replaceAll(tagPattern(), text, " ");
  text = unescapeHTML(text);
  replaceAll(spacePattern(), text, " ");
  return std::string(trimSpace(text));
}

std::string pageText(std::string_view html) {
  std::string text(html);
  // Done before tag removal; otherwise the script's text would remain between its stripped tags.
  replaceAll(scriptPattern(), text, " ");
  replaceAll(stylePattern(), text, " ");
  return cleanupHTML(text);
}

}  // namespace zindlebot::search

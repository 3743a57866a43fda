/*
 * Compiles page patterns with one-byte-per-character semantics and walks their matches.
 * forEachMatch calls RE2's unanchored Match repeatedly from a moving offset and hands each match's
 * submatches to a callback. replaceAll uses it with no capture groups and rebuilds the text from
 * the gaps between matches.
 */
#include "search/regex_scan.h"

#include <vector>

namespace zindlebot::search {

std::unique_ptr<RE2> compilePagePattern(std::string_view pattern) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return std::make_unique<RE2>(pattern, options);
}

void forEachMatch(const RE2& re, std::string_view text, int groups,
                  const std::function<bool(std::span<const std::string_view>)>& visit) {
  const size_t count = static_cast<size_t>(groups) + 1;
  // RE2 fills `count` pieces: the whole match first, then one piece per capture group.
  std::vector<re2::StringPiece> pieces(count);
  std::vector<std::string_view> match(count);
  size_t pos = 0;
  while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, pieces.data(),
                                        static_cast<int>(count))) {
    for (size_t i = 0; i < count; ++i) match[i] = pieces[i];
    if (!visit(match)) return;
    size_t end = static_cast<size_t>(match[0].data() - text.data()) + match[0].size();
    // An empty match would be found again at the same offset, so the scan steps one byte past it:
    // an empty match at 4 resumes at 5. Past the end, pos exceeds text.size() and the loop
    // condition ends the scan.
    pos = match[0].empty() ? end + 1 : end;
  }
}

void replaceAll(const RE2& re, std::string& text, std::string_view replacement) {
  std::string out;
  size_t copied = 0;
  bool matched = false;
  forEachMatch(re, text, 0, [&](std::span<const std::string_view> m) {
    matched = true;
    size_t start = static_cast<size_t>(m[0].data() - text.data());
    out.append(text, copied, start - copied);
    out.append(replacement);
    copied = start + m[0].size();
    return true;
  });
  // With no match the text is left as it was, without the copy.
  if (!matched) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

}  // namespace zindlebot::search

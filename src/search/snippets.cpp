/*
 * Finds case-insensitive occurrences of a query and cuts a byte window of text around each one.
 * findSnippets lower-cases the text once, searches the lowered copy, and maps each hit back to
 * original offsets through LoweredText. snippet then cuts the original text, widening the window
 * to whole UTF-8 characters.
 */
#include "search/snippets.h"

#include <algorithm>

#include "common/text.h"

namespace zindlebot::search {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The lower-cased text with a way back to offsets in the original. Lower-casing changes the
// byte length of a few characters (U+0130, U+212A, ...); `shifts` records, at each place
// where the difference between the two offsets changes, the pair of offsets there.
struct LoweredText {
  std::string text;
  std::vector<std::pair<size_t, size_t>> shifts;  // (lowered offset, original offset)

  size_t originalOffset(size_t lowered) const {
    // SIZE_MAX as the second key makes upper_bound skip every pair at `lowered`, so the pair
    // before it is the last one at or before `lowered`.
    auto after = std::upper_bound(shifts.begin(), shifts.end(), std::make_pair(lowered, SIZE_MAX));
    if (after == shifts.begin()) return lowered;
    const auto& [l, o] = *(after - 1);
    // After that pair both texts advance byte for byte. For example, U+0130 (two bytes) lowered to
    // one byte gives the pairs (0,0) and (1,2), so lowered offset 5 maps to 2+4=6.
    return o + (lowered - l);
  }
};

LoweredText lowerWithOffsets(std::string_view s) {
  LoweredText out;
  out.text.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    // ASCII lowers in place without changing length, so only non-ASCII characters can add shifts.
    if (c < 0x80) {
      out.text += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++pos;
      continue;
    }
    Rune r = decodeRune(s, pos);
    std::string_view original = s.substr(pos, r.length);
    std::string lowered = toLower(original);
    // The pairs mark the start and end of a character whose length changed; offsets after the end
    // pick up the new difference.
    if (lowered.size() != original.size()) {
      out.shifts.emplace_back(out.text.size(), pos);
      out.shifts.emplace_back(out.text.size() + lowered.size(), pos + original.size());
    }
    out.text += lowered;
    pos += r.length;
  }
  return out;
}

}  // namespace

std::vector<std::string> findSnippets(std::string_view text, std::string_view query, size_t n) {
  std::vector<std::string> snippets;
  if (n == 0) return snippets;
  const LoweredText lowered = lowerWithOffsets(text);
  const std::string needle = toLower(query);
  size_t pos = 0;
  while (snippets.size() < n) {
    size_t at = lowered.text.find(needle, pos);
    if (at == std::string::npos) break;
    size_t end = at + needle.size();
    snippets.push_back(snippet(text, lowered.originalOffset(at), lowered.originalOffset(end)));
    // Resuming at the match end keeps hits from overlapping: "aaaa" with "aa" gives two.
    pos = end;
  }
  return snippets;
}

std::string snippet(std::string_view text, size_t start, size_t end) {
  end = std::min(end, text.size());
  start = std::min(start, end);
  // For a match at 200, the window starts at 110; for a match at 10, it starts at 0 and gets no
  // leading "...".
  size_t from = start > kSnippetBytesBefore ? start - kSnippetBytesBefore : 0;
  size_t to = std::min(text.size(), end + kSnippetBytesAfter);
  while (from > 0 && isContinuationByte(text[from])) --from;
  while (to < text.size() && isContinuationByte(text[to])) ++to;
  std::string out;
  if (from > 0) out += "...";
  out += trimSpace(text.substr(from, to - from));
  if (to < text.size()) out += "...";
  return out;
}

}  // namespace zindlebot::search

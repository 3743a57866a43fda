#pragma once
/// Cutting short snippets around the places where a query occurs in page text.

#include <string>
#include <string_view>
#include <vector>

namespace zindlebot::search {

inline constexpr size_t kSnippetBytesBefore = 90;
inline constexpr size_t kSnippetBytesAfter = 140;

/// Up to `n` snippets around successive non-overlapping occurrences of `query` in `text`,
/// in text order. Matching ignores letter case (Unicode simple lower-casing of both); the
/// snippets show the text's own letters.
std::vector<std::string> findSnippets(std::string_view text, std::string_view query, size_t n);

/// The text from 90 bytes before `start` to 140 bytes after `end` (byte offsets), widened
/// to whole UTF-8 characters, trimmed, with "..." where the window cuts the text. Offsets
/// past the end of the text are clamped, so the cut always lies within the text.
std::string snippet(std::string_view text, size_t start, size_t end);

}  // namespace zindlebot::search

#pragma once
/// Text helpers shared by every module: Unicode trimming, word splitting, quoting, case.

#include <string>
#include <string_view>
#include <vector>

namespace zindlebot {

/// Decodes one UTF-8 character at `pos`. Invalid or truncated sequences decode as U+FFFD
/// with length 1, so a scan always advances.
struct Rune {
  char32_t code;
  size_t length;
};
Rune decodeRune(std::string_view s, size_t pos);

/// Appends the UTF-8 encoding of `c` (U+FFFD for surrogates and values past U+10FFFF).
void appendRune(std::string& out, char32_t c);

/// Unicode White_Space: tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680,
/// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isUnicodeSpace(char32_t c);

/// Removes Unicode white space at both ends. The result points into `s`.
std::string_view trimSpace(std::string_view s);

/// Trims, then splits at every run of Unicode white space. No quoting or escaping: a quote
/// is an ordinary character. Empty or blank text gives an empty list.
std::vector<std::string> splitArgs(std::string_view s);

/// A double-quoted literal with backslash escapes: \a \b \f \n \r \t \v \\ \" escaped,
/// other non-printable characters as \xNN (below U+0080), \uNNNN or \UNNNNNNNN, invalid
/// UTF-8 bytes as \xNN, printable Unicode kept as it is.
std::string quote(std::string_view s);

/// Per-code-point Unicode simple case mapping. Invalid UTF-8 bytes are kept unchanged.
/// The byte length may change (U+0130 lower-cases to "i").
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

/// Equal under Unicode simple case folding, per code point. An invalid UTF-8 byte equals
/// only the same byte.
bool equalFold(std::string_view a, std::string_view b);

/// Joins with `sep` between items.
std::string join(const std::vector<std::string>& items, std::string_view sep);

}  // namespace zindlebot

/*
 * Implements the UTF-8 text helpers on a hand-written decoder and encoder, and calls utf8proc only
 * for general categories and simple case mapping. Each scanning function walks the string with
 * decodeRune and advances by the returned length. A U+FFFD of length 1 marks an invalid byte:
 * trimSpace keeps it, splitArgs counts it as part of a word, quote prints it as \xNN, the case
 * mappings copy it unchanged and equalFold compares it as a raw byte. A real U+FFFD decodes with
 * length 3, so the length tells the two apart.
 */
#include "common/text.h"

#include <utf8proc.h>

namespace zindlebot {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kLowerHex[] = "0123456789abcdef";

// Continuation bytes have the form 10xxxxxx, e.g. 0xA9 & 0xC0 is 0x80.
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Printable as strconv.IsPrint sees it: letters, marks, numbers, punctuation, symbols and
// the ASCII space. Other spaces, controls, format characters, surrogates, private use and
// unassigned code points are not.
bool isPrintable(char32_t c) {
  // The ASCII space is a separator category, so it needs its own case before the category switch,
  // which rejects every other space.
  if (c == U' ') {
    return true;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// Writes exactly `digits` lowercase hex digits, most significant first, padding with zeros: 0x1F
// with 2 digits gives "1f", 0xE9 with 4 gives "00e9".
void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

// Order matters. The quote and the backslash are escaped even though printable. Other printable
// characters are copied as UTF-8, and named control escapes come next. Only what remains gets a
// numeric escape sized by its value.
void appendEscapedRune(std::string& out, char32_t c) {
  if (c == U'"' || c == U'\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
    return;
  }
  if (isPrintable(c)) {
    appendRune(out, c);
    return;
  }
  switch (c) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (c < U' ' || c == 0x7F) {
    out += "\\x";
    appendHex(out, c, 2);
  } else if (c < 0x10000) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

// Applies `map` to every decoded code point; invalid bytes pass through untouched.
template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    Rune r = decodeRune(s, pos);
    // A replacement of length 1 is an invalid byte and is copied as is; a real U+FFFD is three
    // bytes and goes through map like any character.
    if (r.code == kReplacement && r.length == 1) {
      out.push_back(s[pos]);
    } else {
      appendRune(out, map(r.code));
    }
    pos += r.length;
  }
  return out;
}

char32_t lowerRune(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t upperRune(char32_t c) {
  // utf8proc upper-cases ß to ẞ, but ß has no simple upper-case mapping in the Unicode data.
  if (c == 0xDF) {
    return c;
  }
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

// A representative of the code point's simple case-folding class. Upper- then
// lower-casing joins the same classes as simple folding does (ſ, K, ς, ϑ, ẞ and the
// title-case letters included) except for the Turkish dotted and dotless i, which fold
// only to themselves.
char32_t foldKey(char32_t c) {
  if (c == 0x130 || c == 0x131) {
    return c;
  }
  // Example: ſ (U+017F) upper-cases to S and lower-cases to s, so it gets the same key as s and S.
  return lowerRune(upperRune(c));
}

}  // namespace

// A position at or past the end gives length 0, the only zero-length result, so callers loop while
// pos < size. A lead byte from 0xC2 to 0xF4 sets the length and the payload bits. The first
// continuation byte must lie in [lo, hi].
Rune decodeRune(std::string_view s, size_t pos) {
  if (pos >= s.size()) {
    return {kReplacement, 0};
  }
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    return {b0, 1};
  }
  const Rune invalid{kReplacement, 1};
  // Bounds for the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  size_t length;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t code;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    code = b0 & 0x0F;
    // E0 requires A0 to BF, excluding overlong three-byte forms. ED requires 80 to 9F, excluding
    // surrogates. F0 requires 90 to BF, excluding overlong four-byte forms. F4 requires 80 to 8F,
    // keeping the value at or below U+10FFFF.
    if (b0 == 0xE0) {
      lo = 0xA0;
    } else if (b0 == 0xED) {
      hi = 0x9F;
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    code = b0 & 0x07;
    if (b0 == 0xF0) {
      lo = 0x90;
    } else if (b0 == 0xF4) {
      hi = 0x8F;
    }
  } else {
    // 0x80 to 0xC1 (continuations and overlong two-byte leads) and 0xF5 to 0xFF never start a
    // valid sequence.
    return invalid;
  }
  // A truncated sequence fails here: "\xE2\x82" has 2 bytes left for length 3. Every failure
  // reports length 1, so the scan retries at the next byte.
  if (left < length || p[1] < lo || p[1] > hi) {
    return invalid;
  }
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(p[i])) {
      return invalid;
    }
    // Each continuation byte adds six bits: for "\xE2\x82\xAC" the code goes 0x2, then 0x82, then
    // 0x20AC.
    code = (code << 6) | (p[i] & 0x3F);
  }
  return {code, length};
}

// Encodes by range with a lead byte that marks the length, e.g. U+00E9 gives 0xC0 | (0xE9 >> 6) =
// 0xC3, then 0x80 | 0x29 = 0xA9.
void appendRune(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = kReplacement;
  }
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  // begin records the start of the first non-space character and end the end of the last one. If
  // there is none, begin stays at size and end at 0, which gives an empty view.
  size_t begin = s.size();
  size_t end = 0;
  for (size_t pos = 0; pos < s.size();) {
    Rune r = decodeRune(s, pos);
    // An invalid byte decodes as U+FFFD, which is not white space, so it is kept.
    if (!isUnicodeSpace(r.code)) {
      begin = std::min(begin, pos);
      end = pos + r.length;
    }
    pos += r.length;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

// A word opens at a non-space character after a space and closes before the next space, and the
// last word runs to the end. Leading and trailing spaces never open a word, so no separate trim is
// needed.
std::vector<std::string> splitArgs(std::string_view s) {
  std::vector<std::string> words;
  size_t wordStart = 0;
  bool inWord = false;
  for (size_t pos = 0; pos < s.size();) {
    Rune r = decodeRune(s, pos);
    bool space = isUnicodeSpace(r.code);
    if (space && inWord) {
      words.emplace_back(s.substr(wordStart, pos - wordStart));
      inWord = false;
    } else if (!space && !inWord) {
      wordStart = pos;
      inWord = true;
    }
    pos += r.length;
  }
  if (inWord) {
    words.emplace_back(s.substr(wordStart));
  }
  return words;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t pos = 0; pos < s.size();) {
    Rune r = decodeRune(s, pos);
    // Invalid bytes are escaped from the raw byte, so "\xFF" gives \xff and an encoded surrogate
    // gives three \x escapes.
    if (r.code == kReplacement && r.length == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[pos]), 2);
    } else {
      appendEscapedRune(out, r.code);
    }
    pos += r.length;
  }
  out.push_back('"');
  return out;
}

std::string toLower(std::string_view s) { return mapRunes(s, lowerRune); }

std::string toUpper(std::string_view s) { return mapRunes(s, upperRune); }

// Steps through both strings by code point rather than by byte, since folding partners can differ
// in length: the Kelvin sign is 3 bytes and k is 1. Equal code points skip foldKey. The result is
// true only if both strings end together.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    Rune ra = decodeRune(a, i);
    Rune rb = decodeRune(b, j);
    bool invalidA = ra.code == kReplacement && ra.length == 1;
    bool invalidB = rb.code == kReplacement && rb.length == 1;
    if (invalidA || invalidB) {
      // Invalid bytes match only the very same byte, never another invalid byte.
      if (!(invalidA && invalidB && a[i] == b[j])) {
        return false;
      }
    } else if (ra.code != rb.code && foldKey(ra.code) != foldKey(rb.code)) {
      return false;
    }
    i += ra.length;
    j += rb.length;
  }
  return i == a.size() && j == b.size();
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      out += sep;
    }
    out += items[i];
  }
  return out;
}

}  // namespace zindlebot

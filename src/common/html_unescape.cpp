#include "common/html_unescape.h"

#include <algorithm>

#include "common/html_entities.h"
#include "common/text.h"

namespace zindlebot {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What browsers show for the C1 range: these references were written for Windows-1252.
// Zero marks the five holes of that code page, which keep their own value.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char32_t numericReplacement(char32_t value) {
  if (value >= 0x80 && value <= 0x9F) {
    char32_t mapped = kWindows1252[value - 0x80];
    return mapped != 0 ? mapped : value;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return kReplacement;
  }
  return value;
}

// `s` starts with "&#". Appends the decoded character and returns the bytes consumed, or 0
// when no digit follows (then the text is not a reference).
size_t decodeNumeric(std::string_view s, std::string& out) {
  size_t i = 2;
  bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  const int base = hex ? 16 : 10;
  const size_t digitsStart = i;
  char32_t value = 0;
  for (; i < s.size(); ++i) {
    int digit = hex ? hexValue(s[i]) : (isDigit(s[i]) ? s[i] - '0' : -1);
    if (digit < 0) break;
    // Saturate: any value past U+10FFFF decodes the same way, and the sum must not wrap.
    value = std::min<char32_t>(value * base + digit, 0x110000);
  }
  if (i == digitsStart) return 0;
  if (i < s.size() && s[i] == ';') ++i;
  appendRune(out, numericReplacement(value));
  return i;
}

// `s` starts with "&" and a character that is not "#". Appends the decoded text and returns
// the bytes consumed, or 0 when no known name starts there.
size_t decodeNamed(std::string_view s, std::string& out) {
  size_t end = 1;
  while (end < s.size() && isAlnum(s[end])) ++end;
  if (end < s.size() && s[end] == ';') ++end;
  std::string_view name = s.substr(1, end - 1);
  if (name.empty()) return 0;
  if (auto text = lookupHTMLEntity(name)) {
    out += *text;
    return end;
  }
  // A legacy name may run straight into the following text ("&copy2024").
  for (size_t len = std::min(name.size() - 1, kLongestEntityWithoutSemicolon); len > 1; --len) {
    if (auto text = lookupHTMLEntity(name.substr(0, len))) {
      out += *text;
      return 1 + len;
    }
  }
  return 0;
}

}  // namespace

std::string unescapeHTML(std::string_view s) {
  size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, amp));
  out.reserve(s.size());
  size_t pos = amp;
  while (pos < s.size()) {
    if (s[pos] != '&') {
      size_t next = std::min(s.find('&', pos), s.size());
      out.append(s.substr(pos, next - pos));
      pos = next;
      continue;
    }
    std::string_view rest = s.substr(pos);
    size_t used = 0;
    if (rest.size() > 1) {
      used = rest[1] == '#' ? decodeNumeric(rest, out) : decodeNamed(rest, out);
    }
    if (used == 0) {
      out += '&';
      used = 1;
    }
    pos += used;
  }
  return out;
}

}  // namespace zindlebot

/*
 * Turns URL text into boost::urls::url values, and encodes and decodes form query strings.
 * parseURL first percent-escapes every byte at or above 0x80 through escapeNonASCII, then parses
 * strictly, then lower-cases the scheme. formEncode and formDecode work byte by byte: output
 * escapes use upper-case hex, while hexDigit accepts either case on input.
 */
#include "search/url_text.h"

#include <boost/url/parse.hpp>

#include "common/text.h"

namespace zindlebot::search {
namespace {

// Value of one hex digit in either case, or -1 for any other character, which formDecode treats as
// a malformed escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pages and servers write URLs with raw UTF-8 in them; a strict RFC 3986 parser refuses
// those bytes, so they are percent-encoded first, as a browser sends them.
std::string escapeNonASCII(std::string_view text) {
  // Indexed by nibble: for byte 0xC3, c >> 4 is 12 and c & 15 is 3, giving %C3.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // ASCII bytes pass through unchanged, including spaces and other characters RFC 3986 forbids,
    // so the strict parser still refuses them.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

Result<boost::urls::url> parseURL(std::string_view text) {
  const std::string escaped = escapeNonASCII(text);
  auto parsed = boost::urls::parse_uri_reference(escaped);
  // The error quotes the caller's text, not the escaped one, so raw UTF-8 appears as it was given.
  if (!parsed) return fail("parse " + quote(text) + ": " + parsed.error().message());
  try {
    // Any exception from building or normalizing the owned url is turned into the same parse
    // failure form.
    boost::urls::url url = *parsed;
    // Only the scheme is normalized; host, path, query and fragment keep their case and encoding,
    // as Example.COM in the test shows.
    url.normalize_scheme();
    return url;
  } catch (const std::exception& e) {
    return fail("parse " + quote(text) + ": " + e.what());
  }
}

std::string formEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // The RFC 3986 unreserved set. Everything else, including '+', '%' and '/', is escaped, so
    // formDecode gives back the same bytes.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Each digit is bounds-checked on its own, so a '%' in the last or next-to-last position
      // gives -1 and fails instead of reading past the end.
      int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits. Decoding is a single pass, so %2520 gives %20, not a space.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace zindlebot::search

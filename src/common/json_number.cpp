#include "common/json_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "common/json.h"

namespace zindlebot::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal order of magnitude of a number text: the value lies in [10^(k-1), 10^k).
// Only its sign matters here, so a huge exponent saturates.
long long decimalOrder(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  long long order = 0;
  bool nonZero = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    nonZero = nonZero || text[i] != '0';
    if (nonZero) {
      ++order;
    }
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      if (!nonZero) {
        if (text[i] != '0') {
          nonZero = true;
        } else {
          --order;
        }
      }
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      ++i;
    }
    long long exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    order += negative ? -exponent : exponent;
  }
  return order;
}

}  // namespace

std::optional<double> numberTextToDouble(std::string_view text) {
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc()) {
    return d;
  }
  // from_chars reports underflow and overflow alike; a 64-bit float read turns the first
  // into zero and fails only on the second.
  if (ec == std::errc::result_out_of_range && decimalOrder(text) < 0) {
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  return std::nullopt;
}

namespace {

// Lays out the shortest round-trip digits as ECMAScript's Number-to-String does: plain
// decimal notation for 1e-6 <= |d| < 1e21, otherwise one digit, a fraction if any, and an
// exponent without leading zeros.
void layOut(std::string& out, std::string_view digits, int exponent) {
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point relative to the digits
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n));
    out += '.';
    out += digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
}

}  // namespace

bool appendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    return false;
  }
  if (std::signbit(d)) {
    out += '-';
    d = -d;
  }
  // The shortest round-trip digits come from the scientific form ("1.2345e+20"); the fixed
  // form of to_chars would spell out every digit of a large value's exact binary value.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  if (digits.size() > 1) {
    digits.erase(1, 1);  // the decimal point after the first digit
  }
  int exponent = 0;
  std::string_view exponentText = sci.substr(e + 1);
  if (exponentText.starts_with('+')) {
    exponentText.remove_prefix(1);
  }
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  layOut(out, digits, exponent);
  return true;
}

}  // namespace zindlebot::json

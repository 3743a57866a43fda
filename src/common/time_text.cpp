#include "common/time_text.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zindlebot {

namespace {

// Appends the fraction v / 10^precision as ".ddd" without trailing zeros (nothing when it
// is zero) and returns the integer part.
uint64_t appendFraction(std::string& reversed, uint64_t v, int precision) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) {
      reversed.push_back(static_cast<char>('0' + digit));
    }
    v /= 10;
  }
  if (print) {
    reversed.push_back('.');
  }
  return v;
}

void appendInteger(std::string& reversed, uint64_t v) {
  do {
    reversed.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
}

void appendTwoDigits(std::string& out, long v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t count = d.count();
  if (count == 0) {
    return "0s";
  }
  // Unsigned negation keeps the most negative value representable.
  uint64_t u = count < 0 ? -static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  // Built from the right, like the number it is, then reversed.
  std::string reversed;
  reversed.push_back('s');
  if (u < 1000000000) {
    int precision;
    if (u < 1000) {
      precision = 0;
      reversed.push_back('n');
    } else if (u < 1000000) {
      precision = 3;
      reversed += "\xB5\xC2";  // "µ" backwards
    } else {
      precision = 6;
      reversed.push_back('m');
    }
    appendInteger(reversed, appendFraction(reversed, u, precision));
  } else {
    u = appendFraction(reversed, u, 9);
    appendInteger(reversed, u % 60);
    u /= 60;
    if (u > 0) {
      reversed.push_back('m');
      appendInteger(reversed, u % 60);
      u /= 60;
      if (u > 0) {
        reversed.push_back('h');
        appendInteger(reversed, u);
      }
    }
  }
  if (count < 0) {
    reversed.push_back('-');
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

std::string formatRFC3339(std::chrono::system_clock::time_point t) {
  // Whole seconds toward the past, so times before 1970 do not round up.
  std::time_t seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return "";
  }
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out(text, static_cast<size_t>(n));
  long offset = local.tm_gmtoff;
  if (offset == 0) {
    out.push_back('Z');
    return out;
  }
  // Offsets are shown in whole minutes, toward zero.
  long minutes = offset / 60;
  out.push_back(minutes < 0 ? '-' : '+');
  minutes = minutes < 0 ? -minutes : minutes;
  appendTwoDigits(out, minutes / 60);
  out.push_back(':');
  appendTwoDigits(out, minutes % 60);
  return out;
}

}  // namespace zindlebot

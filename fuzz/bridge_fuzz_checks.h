#pragma once
// Checks shared by the bridge fuzzers: what the redaction guarantees for any text.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bridge_fuzz {

// The home directory the fuzzers run with; no redacted text may contain it.
inline constexpr const char* kHome = "/home/fuzz";

inline void check(bool ok, const char* fuzzer, const char* what, std::string_view input) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s (input of %zu bytes)\n", fuzzer, what, input.size());
    std::abort();
  }
}

inline bool isTerminator(char c) {
  return c == '&' || c == '"' || c == '\'' || c == ' ' || c == '\t' || c == '\n' || c == '\f' ||
         c == '\r';
}

inline bool isPatternSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool startsWithFolded(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) {
    return false;
  }
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != word[i]) {
      return false;
    }
  }
  return true;
}

// A redacted text holds no home directory, no token value and no authorization credential:
// every "token=" is followed by its end, a character that ends a value, or "[redacted]", and
// every "authorization:" (after blanks) by its end, a quote or "[redacted]".
inline const char* redactionFault(std::string_view text) {
  if (text.find(kHome) != std::string_view::npos) {
    return "home directory left in redacted text";
  }
  for (size_t at = 0; at < text.size(); ++at) {
    if (startsWithFolded(text, at, "token=")) {
      size_t next = at + 6;
      if (next < text.size() && !isTerminator(text[next]) &&
          text.substr(next, 10) != "[redacted]") {
        return "token value left in redacted text";
      }
    }
    if (startsWithFolded(text, at, "authorization:")) {
      size_t next = at + 14;
      while (next < text.size() && isPatternSpace(text[next])) {
        ++next;
      }
      if (next < text.size() && text[next] != '"' && text[next] != '\'' &&
          text.substr(next, 10) != "[redacted]") {
        return "authorization credential left in redacted text";
      }
    }
  }
  return nullptr;
}

}  // namespace bridge_fuzz

// Decodes character references in any input. Text without "&" must come back unchanged,
// and decoding never needs more than a few bytes per input byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/html_unescape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out = zindlebot::unescapeHTML(input);
  if (input.find('&') == std::string_view::npos && out != input) {
    std::fprintf(stderr, "search_html_unescape_fuzz: text without references changed\n");
    std::abort();
  }
  // The largest growth is a two-byte reference ("&#9" is three) becoming four bytes.
  if (out.size() > 4 * input.size() + 4) {
    std::fprintf(stderr, "search_html_unescape_fuzz: output grew to %zu from %zu bytes\n",
                 out.size(), input.size());
    std::abort();
  }
  return 0;
}

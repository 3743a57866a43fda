// Turns any input into page text and cuts snippets from it. The first byte picks how long
// the query is (taken from the end of the input); the rest is the page. Page text is one
// line without runs of ASCII white space, and every snippet lies within the text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/html_text.h"
#include "search/snippets.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "search_page_text_fuzz: %s\n", what);
    std::abort();
  }
}

bool isASCIISpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t queryLength = std::min<size_t>(data[0] % 16 + 1, rest.size());
  std::string_view query = rest.substr(rest.size() - queryLength);
  std::string_view html = rest.substr(0, rest.size() - queryLength);

  std::string text = zindlebot::search::pageText(html);
  for (size_t i = 0; i < text.size(); ++i) {
    check(text[i] != '\t' && text[i] != '\n' && text[i] != '\f' && text[i] != '\r',
          "page text holds a line break or tab");
    check(i == 0 || !(isASCIISpace(text[i]) && isASCIISpace(text[i - 1])),
          "page text holds a run of spaces");
  }
  if (query.empty()) return 0;
  auto snippets = zindlebot::search::findSnippets(text, query, 10);
  check(snippets.size() <= 10, "more snippets than asked for");
  for (const std::string& s : snippets) {
    check(s.size() <= text.size() + 6, "snippet longer than the text");
  }
  // Arbitrary offsets, as the mapping back from lower-cased text could produce.
  size_t a = size > 2 ? data[1] * 7u : 0, b = size > 3 ? data[2] * 5u : 0;
  check(zindlebot::search::snippet(text, a, b).size() <= text.size() + 6,
        "snippet at arbitrary offsets escapes the text");
  return 0;
}

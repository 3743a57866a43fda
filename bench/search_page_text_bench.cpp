// pageText followed by findSnippets on a 2 MiB page, the most a fetch keeps. The page mixes
// markup, scripts, styles, character references and non-ASCII text; the query occurs a few
// times, so the scan runs the whole page. Throughput is reported in bytes of HTML per second.
#include <benchmark/benchmark.h>

#include <string>

#include "search/html_text.h"
#include "search/snippets.h"

namespace zindlebot::search {
namespace {

std::string makePage(size_t size) {
  const std::string blocks[] = {
      "<div class=\"post\"><h2>Kernel tuning &amp; caches</h2>\n<p>Some text about "
      "schedulers, with <a href=\"/a/b?c=1&amp;d=2\">a link</a> and &nbsp;spaces.</p></div>\n",
      "<script type=\"text/javascript\">var x = \"<b>not text</b>\"; function f(){ return 1; "
      "}</script>\n",
      "<style>.post { margin: 0 } p > a { color: #333 }</style>\n",
      "<p>Stra\u00dfe, caf\u00e9, \u65e5\u672c\u8a9e, \u0130stanbul &eacute;t&eacute; "
      "&#x1F600; &#8212; r\u00e9sum\u00e9</p>\n",
      "<ul><li>one</li><li>two</li><li>three</li></ul>\n",
  };
  std::string page = "<html><head><title>bench</title></head><body>\n";
  for (size_t i = 0; page.size() < size; ++i) {
    page += blocks[i % std::size(blocks)];
    if (i % 5000 == 4999) page += "<p>the NEEDLE appears here</p>\n";
  }
  page.resize(size);
  return page;
}

void BM_PageTextAndSnippets(benchmark::State& state) {
  const std::string page = makePage(2 * 1024 * 1024);
  for (auto _ : state) {
    std::string text = pageText(page);
    auto snippets = findSnippets(text, "needle", 10);
    benchmark::DoNotOptimize(snippets);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PageTextAndSnippets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zindlebot::search

BENCHMARK_MAIN();

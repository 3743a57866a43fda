// Redaction and outbound filtering of tool answers as the child writes them: a typical
// answer of some 300 bytes and a 1 MiB one. Each iteration handles one whole answer line;
// the "answers" counter is the rate of answers per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/bridge/policy.h"
#include "app/bridge/redaction.h"
#include "common/json.h"

namespace zindlebot::bridge {
namespace {

constexpr const char* kHome = "/home/user";

std::string lineWithText(const std::string& text) {
  json::Object item{{"type", json::Value("text")}, {"text", json::Value(text)}};
  json::Object result{{"content", json::Value(json::Array{json::Value(std::move(item))})}};
  return R"({"jsonrpc":"2.0","id":12,"result":)" + json::write(json::Value(std::move(result))) +
         "}";
}

// One text-content answer line of at most `size` bytes (and close to it): speakable
// sentences with local paths, a token parameter and plain prose, as a ticket tool's answer
// holds them.
std::string answerLine(size_t size) {
  const std::string pieces[] = {
      "Planned LUMA-12 in /home/user/Dev/lumacot-worktrees/LUMA-12 on branch luma-12-fix. ",
      "The tmux session lumacot-LUMA-12 has a Codex pane and a shell. ",
      "Fetched from https://api.linear.app/graphql?token=abc123&x=1 in 0.4 seconds. ",
      "Reports go to ~/Dev/lumacot/reports/issue.json and (/tmp/codex.log). ",
      "Nothing else needs your attention right now, see you soon.\n",
  };
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    text += pieces[i % std::size(pieces)];
  }
  std::string line = lineWithText(text);
  while (line.size() > size) {  // escapes make the line longer than its text
    text.resize(text.size() - (line.size() - size));
    line = lineWithText(text);
  }
  return line;
}

void setUp(benchmark::State& state, const std::string& line) {
  setenv("HOME", kHome, 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
  state.counters["answers"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["line_bytes"] = static_cast<double>(line.size());
}

void BM_RedactBridgePayload(benchmark::State& state) {
  const std::string line = answerLine(static_cast<size_t>(state.range(0)));
  setenv("HOME", kHome, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(redactBridgePayload(line));
  }
  setUp(state, line);
}

void BM_FilterOutbound(benchmark::State& state) {
  const std::string line = answerLine(static_cast<size_t>(state.range(0)));
  const bridgePolicy policy = newBridgePolicy(false);
  setenv("HOME", kHome, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(policy.filterOutbound(line));
  }
  setUp(state, line);
}

BENCHMARK(BM_RedactBridgePayload)->Arg(300)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterOutbound)->Arg(300)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zindlebot::bridge

#pragma once
/// The MCP server: JSON-RPC 2.0 over a pair of descriptors, one message per line.

#include <memory>
#include <mutex>
#include <string>

#include "app/tool_dispatch.h"
#include "common/json.h"
#include "common/jsonrpc.h"

namespace zindlebot::app {

/// Where answer lines go. One lock guards the descriptor for the write of exactly one line,
/// so answers from the reading thread and from tool threads never interleave.
class AnswerSink {
 public:
  /// `owned`: close `fd` when the sink goes away (tests); standard output is not owned.
  explicit AnswerSink(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
  ~AnswerSink();
  AnswerSink(const AnswerSink&) = delete;
  AnswerSink& operator=(const AnswerSink&) = delete;

  /// Writes `line` and a line feed in one locked write; failures are ignored.
  void writeLine(std::string line);

 private:
  int fd_;
  bool owned_;
  std::mutex mutex_;
};

/// What one input line asks of the server: nothing (a line that does not decode, a
/// notification, an unknown method without ID), an answer line to write at once (without
/// its line feed), or a tool call to run on a thread of its own.
struct LineOutcome {
  std::optional<std::string> answer;
  std::optional<jsonrpc::request> toolCall;
};
LineOutcome handleLine(std::string_view line);

/// Reads requests from `inFd` until end of input, a line longer than 65,535 bytes, or a
/// read error, and answers them on `sink`. Every "tools/call" runs on a detached thread of
/// its own, which keeps `tools` and `sink` alive; this returns without waiting for them.
void serveMCP(int inFd, std::shared_ptr<AnswerSink> sink, std::shared_ptr<const ToolTable> tools);

/// Serves standard input and output with the shipped tools.
void runMCPServer();

}  // namespace zindlebot::app

#include "app/mcp_server.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "app/tool_catalogue.h"
#include "app/version.h"
#include "common/jsonrpc.h"
#include "common/line_splitter.h"
#include "common/log.h"

namespace zindlebot::app {

namespace {

constexpr int methodNotFound = -32601;

const json::Value& initializeResult() {
  static const json::Value result(json::Object{
      {"capabilities", json::Value(json::Object{{"tools", json::Value(json::Object{})}})},
      {"protocolVersion", json::Value("2024-11-05")},
      {"serverInfo", json::Value(json::Object{{"name", json::Value(programName)},
                                              {"version", json::Value(programVersion)}})}});
  return result;
}

std::string resultAnswer(const jsonrpc::request& request, json::Value result) {
  return jsonrpc::encodeResponse({request.id, std::move(result), std::nullopt});
}

// Tool calls may wait for the network or other programs for a long time, so each gets a
// thread of its own and the reader goes on at once. Should no thread be available, the call
// is answered inline rather than lost.
void startToolCall(jsonrpc::request call, const std::shared_ptr<AnswerSink>& sink,
                   const std::shared_ptr<const ToolTable>& tools) {
  auto work = [sink, tools, id = std::move(call.id), params = std::move(call.params)] {
    sink->writeLine(handleToolCall(*tools, id, params));
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
}

}  // namespace

AnswerSink::~AnswerSink() {
  if (owned_) {
    close(fd_);
  }
}

void AnswerSink::writeLine(std::string line) {
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  writeAll(fd_, line);  // a client that has gone away is no error of ours
}

LineOutcome handleLine(std::string_view line) {
  LineOutcome outcome;
  if (line.empty()) {
    return outcome;
  }
  // Lines that do not decode as a request are dropped without an answer.
  Result<json::Value> message = json::parseFirst(line, json::NumberMode::ExactText);
  if (!message) {
    return outcome;
  }
  std::optional<jsonrpc::request> request = jsonrpc::decodeRequest(std::move(*message));
  if (!request) {
    return outcome;
  }
  const std::string& method = request->method;
  if (method == "initialize") {
    outcome.answer = resultAnswer(*request, initializeResult());
  } else if (method == "ping") {
    outcome.answer = resultAnswer(*request, json::Value(json::Object{}));
  } else if (method == "notifications/initialized") {
    // A notification: never answered, even when it carries an ID.
  } else if (method == "tools/list") {
    outcome.answer = resultAnswer(*request, toolCatalogue());
  } else if (method == "tools/call") {
    outcome.toolCall = std::move(request);
  } else if (request->id) {
    outcome.answer =
        jsonrpc::encodeResponse({request->id, std::nullopt,
                                 jsonrpc::rpcError{methodNotFound, "Unknown method: " + method}});
  }
  return outcome;
}

void serveMCP(int inFd, std::shared_ptr<AnswerSink> sink, std::shared_ptr<const ToolTable> tools) {
  LineSplitter lines;
  auto handle = [&](const std::string& line) {
    LineOutcome outcome = handleLine(line);
    if (outcome.answer) {
      sink->writeLine(std::move(*outcome.answer));
    }
    if (outcome.toolCall) {
      startToolCall(std::move(*outcome.toolCall), sink, tools);
    }
  };
  char chunk[65536];
  while (true) {
    std::string line;
    LineSplitter::Status status;
    while ((status = lines.next(line)) == LineSplitter::Status::Line) {
      handle(line);
    }
    if (status == LineSplitter::Status::TooLong) {
      return;
    }
    ssize_t n = ::read(inFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    lines.feed(std::string_view(chunk, static_cast<size_t>(n)));
  }
  if (std::optional<std::string> last = lines.finish()) {
    handle(*last);
  }
}

void runMCPServer() {
  static const auto stdoutSink = std::make_shared<AnswerSink>(STDOUT_FILENO);
  serveMCP(STDIN_FILENO, stdoutSink,
           std::shared_ptr<const ToolTable>(&shippedTools(), [](auto*) {}));
}

}  // namespace zindlebot::app

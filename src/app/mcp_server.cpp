#include "app/mcp_server.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "app/tool_catalogue.h"
#include "app/version.h"
#include "common/jsonrpc.h"
#include "common/line_splitter.h"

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

struct Server {
  std::shared_ptr<AnswerSink> sink;
  std::shared_ptr<const ToolTable> tools;

  void answer(const jsonrpc::request& request, json::Value result) const {
    sink->writeLine(jsonrpc::encodeResponse({request.id, std::move(result), std::nullopt}));
  }

  void handle(const jsonrpc::request& request) const {
    const std::string& method = request.method;
    if (method == "initialize") {
      answer(request, initializeResult());
    } else if (method == "ping") {
      answer(request, json::Value(json::Object{}));
    } else if (method == "notifications/initialized") {
      // A notification: never answered, even when it carries an ID.
    } else if (method == "tools/list") {
      answer(request, toolCatalogue());
    } else if (method == "tools/call") {
      callTool(request);
    } else if (request.id) {
      sink->writeLine(jsonrpc::encodeResponse(
          {request.id, std::nullopt,
           jsonrpc::rpcError{methodNotFound, "Unknown method: " + method}}));
    }
  }

  // Tool calls may wait for the network or other programs for a long time, so each gets a
  // thread of its own and the reader goes on at once. Should no thread be available, the
  // call is answered inline rather than lost.
  void callTool(const jsonrpc::request& request) const {
    auto work = [sink = sink, tools = tools, id = request.id, params = request.params] {
      sink->writeLine(handleToolCall(*tools, id, params));
    };
    try {
      std::thread(work).detach();
    } catch (const std::system_error&) {
      work();
    }
  }
};

}  // namespace

AnswerSink::~AnswerSink() {
  if (owned_) {
    close(fd_);
  }
}

void AnswerSink::writeLine(std::string line) {
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void serveMCP(int inFd, std::shared_ptr<AnswerSink> sink, std::shared_ptr<const ToolTable> tools) {
  const Server server{std::move(sink), std::move(tools)};
  LineSplitter lines;
  auto handleLine = [&](const std::string& line) {
    if (line.empty()) {
      return;
    }
    // Lines that do not decode as a request are dropped without an answer.
    Result<json::Value> message = json::parseFirst(line, json::NumberMode::ExactText);
    if (!message) {
      return;
    }
    if (std::optional<jsonrpc::request> request = jsonrpc::decodeRequest(std::move(*message))) {
      server.handle(*request);
    }
  };
  char chunk[65536];
  while (true) {
    std::string line;
    LineSplitter::Status status;
    while ((status = lines.next(line)) == LineSplitter::Status::Line) {
      handleLine(line);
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
    handleLine(*last);
  }
}

void runMCPServer() {
  static const auto stdoutSink = std::make_shared<AnswerSink>(STDOUT_FILENO);
  serveMCP(STDIN_FILENO, stdoutSink,
           std::shared_ptr<const ToolTable>(&shippedTools(), [](auto*) {}));
}

}  // namespace zindlebot::app

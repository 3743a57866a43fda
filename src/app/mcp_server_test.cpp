/*
 * Drives serveMCP end to end over real pipes and checks each answer line byte for byte. A harness
 * runs the server on its own thread; tests write request lines into one pipe and read answer lines
 * from the other with a time limit. A gate tool lets a test hold a tool call open, to show that
 * slow calls block neither later requests nor the return of serveMCP. The harness destructor
 * closes the input and joins the server, so a test that stops reading early still ends.
 */
#include "app/mcp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace zindlebot::app {
namespace {

// Runs the server on a pipe pair: the test writes requests and reads answer lines.
class ServerHarness {
 public:
  // The sink owns the answer pipe's write end and is shared by the server thread and every tool
  // thread, so readLine sees end of file only after all of them are done with it.
  explicit ServerHarness(ToolTable tools) {
    // Tool threads may outlive the test's reading end, as they outlive a client in real use.
    signal(SIGPIPE, SIG_IGN);
    // in carries requests from the test to the server and out carries answers back.
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    writeEnd_ = in[1];
    readEnd_ = out[0];
    auto sink = std::make_shared<AnswerSink>(out[1], true);
    auto table = std::make_shared<const ToolTable>(std::move(tools));
    // serveMCP leaves its input descriptor open, so this thread closes it; after that, writes from
    // the test fail with EPIPE instead of blocking.
    server_ = std::thread([fd = in[0], sink, table] {
      serveMCP(fd, sink, table);
      close(fd);
    });
  }
  // Input is closed before the join because serveMCP returns only at end of input, an overlong
  // line or a read error; joining first would wait forever.
  ~ServerHarness() {
    closeInput();
    waitForServerEnd();
    close(readEnd_);
  }

  void send(const std::string& bytes) { ASSERT_TRUE(trySend(bytes)); }

  // False when the server stopped reading before taking all of `bytes`.
  bool trySend(const std::string& bytes) {
    // Loops because a pipe write may take fewer bytes than asked; with SIGPIPE ignored, a closed
    // read end shows up as a failed write rather than ending the process.
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(writeEnd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void closeInput() {
    if (writeEnd_ >= 0) {
      close(writeEnd_);
      writeEnd_ = -1;
    }
  }
  void waitForServerEnd() {
    if (server_.joinable()) server_.join();
  }

  // The next answer line, or "" when none comes within the time.
  std::string readLine(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Bytes after the first line feed stay in buffer_ for the next call, so two answers that
    // arrive in one read are returned in turn. Returns "" on timeout, and also at end of file,
    // which comes once the last owner of the sink is gone.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{readEnd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      ssize_t n = read(readEnd_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int writeEnd_ = -1;
  int readEnd_ = -1;
  std::string buffer_;
  std::thread server_;
};

struct Golden {
  const char* request;
  const char* answer;  // "" when no answer may come
};

// Each case is followed by a ping with ID "next". When no answer is expected, the next line must
// be that ping's answer, which shows the case wrote nothing and the server kept going.
TEST(McpServer, AnswersExactLines) {
  const Golden cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1.50,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
      {R"({"jsonrpc":"2.0","id":12345678901234567890,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":12345678901234567890,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":1e3,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1e3,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"","method":"ping"})", R"({"jsonrpc":"2.0","id":"","result":{}})"},
      {R"({"jsonrpc":"2.0","id":0,"method":"ping"})", R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":{"b":1,"a":[true]},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"a":[true],"b":1},"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", R"({"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"zindlebot-mcp","version":"0.2.0"}}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Unknown method: resources/list"}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"Ping"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Unknown method: Ping"}})"},
      {R"({"id":5,"method":"<&>"})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Unknown method: \u003c\u0026\u003e"}})"},
      {R"({"jsonrpc":"2.0","method":"resources/list"})", ""},
      {R"({"jsonrpc":"2.0","id":9,"method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {"", ""},
      {"{not json", ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", ""},
      {R"("ping")", ""},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", ""},
      {R"({"jsonrpc":2,"id":1,"method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":8,"method":"ping"} {"jsonrpc":"2.0","id":99,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":8,"result":{}})"},
      {"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"ping\"}\r",
       R"({"jsonrpc":"2.0","id":10,"result":{}})"},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}",
       "{\"jsonrpc\":\"2.0\",\"id\":\"\xef\xbf\xbd\",\"result\":{}}"},
  };
  ServerHarness server(shippedTools());
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.request);
    server.send(std::string(c.request) + "\n");
    // A ping after every case shows that nothing else was written and the server goes on.
    server.send(R"({"jsonrpc":"2.0","id":"next","method":"ping"})"
                "\n");
    if (*c.answer != '\0') {
      EXPECT_EQ(server.readLine(), c.answer);
    }
    EXPECT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":"next","result":{}})");
  }
}

TEST(McpServer, ToolCallAnswers) {
  // Absent params, non-object params or arguments, a non-string name and 1e400 all give -32602.
  // Null params reaches the lookup with an empty name. A handler's failure gives -32603 with its
  // message. A call without ID is still answered. An empty or non-string name argument falls back
  // to the default greeting.
  const Golden cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":"Ana"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":"Hello Ana, this comes from Tavres' Zu MCP.","type":"text"}]}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"zindlebot_ping"}})",
       R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"Hello ZindleBot, this comes from Tavres' Zu MCP.","type":"text"}]}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":""}}})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"Hello ZindleBot, this comes from Tavres' Zu MCP.","type":"text"}]}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":42}}})",
       R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"text":"Hello ZindleBot, this comes from Tavres' Zu MCP.","type":"text"}]}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":" <b> "}}})",
       R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"text":"Hello  \u003cb\u003e , this comes from Tavres' Zu MCP.","type":"text"}]}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Invalid tool call parameters"}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":null})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Unknown tool: "}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"rm_rf"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"Unknown tool: rm_rf"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":[]}})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"Invalid tool call parameters"}})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":7}})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"Invalid tool call parameters"}})"},
      {R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":[1]})",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Invalid tool call parameters"}})"},
      {R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"n":1e400}}})",
       R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"Invalid tool call parameters"}})"},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"}})",
       R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Unknown tool: nope"}})"},
      {R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"failing"}})",
       R"({"jsonrpc":"2.0","id":13,"error":{"code":-32603,"message":"it broke: \"x\""}})"},
  };
  ToolTable tools = shippedTools();
  tools.push_back({"failing", [](const ToolArguments&) -> Result<std::string> {
                     return fail("it broke: \"x\"");
                   }});
  ServerHarness server(tools);
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.request);
    server.send(std::string(c.request) + "\n");
    EXPECT_EQ(server.readLine(), c.answer);
  }
}

// A tool that finishes only when the test lets it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  // Counts handler entries, so a test can wait until a tool thread is surely running.
  std::atomic<int> entered{0};

  // The handler shares the gate, since its thread may outlive the test.
  static ToolHandler handler(const std::shared_ptr<Gate>& gate) {
    return [gate](const ToolArguments&) -> Result<std::string> {
      ++gate->entered;
      std::unique_lock lock(gate->mutex);
      // The predicate keeps a release that happens before the wait from being missed.
      gate->changed.wait(lock, [&] { return gate->open; });
      return std::string("slow done");
    };
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// The ping sent after the held call must be answered first; the tool's answer may follow only
// after release.
TEST(McpServer, SlowToolDoesNotHoldUpLaterRequests) {
  auto gate = std::make_shared<Gate>();
  ServerHarness server({{"slow", Gate::handler(gate)}});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})"
              "\n");
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
              "\n");
  EXPECT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  gate->release();
  EXPECT_EQ(
      server.readLine(),
      R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":"slow done","type":"text"}]}})");
}

// Waiting on entered ensures a tool thread holds the sink before input ends. That thread keeps the
// answer pipe's write end open, so the short readLine times out with "" rather than seeing end of
// file.
TEST(McpServer, EndOfInputReturnsWhileToolCallsRun) {
  auto gate = std::make_shared<Gate>();
  ServerHarness server({{"slow", Gate::handler(gate)}});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})"
              "\n");
  while (gate->entered.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.closeInput();
  server.waitForServerEnd();  // returns although the tool still runs
  EXPECT_EQ(server.readLine(std::chrono::milliseconds(100)), "");
  gate->release();
}

TEST(McpServer, LineLimit) {
  // 65,535 bytes before the line feed are read; one byte more ends the server.
  std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  std::string tail = "\"}";
  // fits is exactly 65,535 bytes before its line feed; tooLong is 65,536.
  std::string fits = head + std::string(65535 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(fits.size(), 65535u);
  std::string tooLong = head + std::string(65536 - head.size() - tail.size(), 'x') + tail;

  ServerHarness server(shippedTools());
  // The writes run on their own thread because a write this large may block until the server
  // reads, and the last one may fail once the server stops reading and closes its end.
  std::thread writer([&] {
    server.send(fits + "\n");
    server.trySend(tooLong + "\n");  // the server may stop reading part-way through
  });
  EXPECT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  writer.join();
  server.waitForServerEnd();
  // With no tool calls running, the sink's write end is closed once the server ends, so this read
  // gets end of file: nothing was answered for the overlong line.
  EXPECT_EQ(server.readLine(std::chrono::milliseconds(100)), "");
}

// Two hundred tool calls, each with a 3,000-byte name, answer from threads at once. Each line read
// must carry a fresh ID from 0 to 199 and end with the full content suffix, which would fail if
// two answers' bytes interleaved.
TEST(McpServer, ConcurrentAnswersAreWholeLines) {
  ServerHarness server(shippedTools());
  constexpr int calls = 200;
  std::thread writer([&] {
    for (int i = 0; i < calls; ++i) {
      server.send(
          R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
          R"(,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":")" +
          std::string(3000, 'a') + "\"}}}\n");
    }
  });
  std::vector<bool> seen(calls, false);
  for (int i = 0; i < calls; ++i) {
    std::string line = server.readLine();
    size_t idStart = line.find("\"id\":");
    ASSERT_NE(idStart, std::string::npos) << line.substr(0, 80);
    // stoi reads the digits after "id": and stops at the comma that follows.
    int id = std::stoi(line.substr(idStart + 5));
    ASSERT_GE(id, 0);
    ASSERT_LT(id, calls);
    EXPECT_FALSE(seen[id]);
    seen[id] = true;
    EXPECT_TRUE(line.ends_with(",\"type\":\"text\"}]}}")) << line.substr(0, 80);
  }
  writer.join();
}

}  // namespace
}  // namespace zindlebot::app

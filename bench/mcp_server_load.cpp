// Load figures for the MCP server over a real pipe: pings per second answered inline, and
// greeting tool calls per second with a fixed number in flight (each call runs on a thread
// of its own), plus the server's peak resident memory. Usage: mcp_server_load [BINARY]
// (the server built beside this program by default).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Server {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string pending;

  explicit Server(const char* binary) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    char* argv[] = {const_cast<char*>(binary), const_cast<char*>("serve"), nullptr};
    if (posix_spawn(&pid, binary, &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }

  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(in, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::exit(1);
      done += static_cast<size_t>(n);
    }
  }

  // Waits until `count` more answer lines have arrived.
  void receive(size_t count) {
    char chunk[65536];
    while (count > 0) {
      size_t lf;
      while (count > 0 && (lf = pending.find('\n')) != std::string::npos) {
        pending.erase(0, lf + 1);
        --count;
      }
      if (count == 0) break;
      ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) std::exit(1);
      pending.append(chunk, static_cast<size_t>(n));
    }
  }

  long peakResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }

  ~Server() {
    close(in);
    close(out);
    int status;
    waitpid(pid, &status, 0);
  }
};

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: mcp_server_load [BINARY]\n");
    return 2;
  }
  Server server(argc == 2 ? argv[1] : ZINDLEBOT_BINARY);
  server.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"
              "\n");
  server.receive(1);

  // Pings: written in batches of 1,000 so the pipe never stalls both sides.
  constexpr int pings = 200000;
  auto start = std::chrono::steady_clock::now();
  std::string batch;
  for (int i = 0; i < 1000; ++i)
    batch += R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
             "\n";
  for (int sent = 0; sent < pings; sent += 1000) {
    server.send(batch);
    server.receive(1000);
  }
  double pingSeconds = seconds(std::chrono::steady_clock::now() - start);

  // Tool calls: 100 at a time, each window answered before the next is sent.
  constexpr int calls = 20000;
  constexpr int inFlight = 100;
  const std::string call =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"zindlebot_ping","arguments":{"name":"Ana"}}})"
      "\n";
  std::string window;
  for (int i = 0; i < inFlight; ++i) window += call;
  start = std::chrono::steady_clock::now();
  for (int done = 0; done < calls; done += inFlight) {
    server.send(window);
    server.receive(inFlight);
  }
  double callSeconds = seconds(std::chrono::steady_clock::now() - start);

  std::printf("pings per second over a pipe:            %.0f\n", pings / pingSeconds);
  std::printf("greeting calls per second, %d in flight: %.0f\n", inFlight, calls / callSeconds);
  std::printf("server peak resident memory:             %ld KiB\n", server.peakResidentKiB());
  return 0;
}

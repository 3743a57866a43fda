#pragma once
/// Test support: a private network for real fetches, and the local HTTP server of
/// tests/fixtures/search/http_server.py running in it.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"

namespace zindlebot::search::testing {

/// Host names the private network's /etc/hosts gives: rebind.test points at loopback (for
/// the connect-time check), public.test at the first test address.
inline constexpr const char* kPublicAddress = "198.18.0.1";
inline constexpr const char* kOtherAddress = "198.18.0.2";

/// Moves this test process into a network and mount namespace of its own, once: loopback
/// up with 198.18.0.1 and 198.18.0.2 (198.18.0.0/15 is not a blocked range, so the guard
/// lets these through) and a private /etc/hosts. Nothing outside the process sees any of
/// it, and no traffic leaves it. Returns why not when that is impossible (not root).
inline std::optional<std::string> enterTestNetwork() {
  static const std::optional<std::string> failure = []() -> std::optional<std::string> {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
      return std::string("unshare: ") + strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("make mounts private: ") + strerror(errno);
    }
    char hosts[] = "/tmp/search-test-hosts-XXXXXX";
    int fd = mkstemp(hosts);
    if (fd < 0) return std::string("mkstemp: ") + strerror(errno);
    const std::string content =
        "127.0.0.1 localhost\n127.0.0.1 rebind.test\n198.18.0.1 public.test\n";
    bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    fchmod(fd, 0644);
    close(fd);
    if (!written || mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      unlink(hosts);
      return std::string("bind /etc/hosts: ") + strerror(errno);
    }
    unlink(hosts);  // the bind mount keeps the file alive
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"ip", "link", "set", "lo", "up"},
             {"ip", "addr", "add", "198.18.0.1/32", "dev", "lo"},
             {"ip", "addr", "add", "198.18.0.2/32", "dev", "lo"}}) {
      ProcessRun run = runProcess(argv, {.stderrMode = StderrMode::Capture});
      if (run.error)
        return argv[1] + " " + argv[2] + ": " + run.error->text() + " " + run.output.err;
    }
    return std::nullopt;
  }();
  return failure;
}

/// The fixture server, listening on every address of the private network.
class LocalServer {
 public:
  /// Starts the server (with `options`, such as "--tls CERT KEY") and waits up to 10 s
  /// for its port. nullptr when it did not start.
  static std::unique_ptr<LocalServer> start(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"python3",
                                     std::string(SEARCH_FIXTURES_DIR) + "/http_server.py"};
    argv.insert(argv.end(), options.begin(), options.end());
    auto child = startChild(argv);
    if (!child) return nullptr;
    auto server = std::unique_ptr<LocalServer>(new LocalServer(child->pid));
    server->scheme_ = options.empty() || options[0] != "--tls" ? "http" : "https";
    close(child->stdinFd);
    std::string line;
    pollfd p{child->stdoutFd, POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10'000) == 1 &&
           read(child->stdoutFd, &c, 1) == 1) {
      line += c;
    }
    close(child->stdoutFd);
    close(child->stderrFd);
    server->port_ = std::atoi(line.c_str());
    return server->port_ > 0 ? std::move(server) : nullptr;
  }

  ~LocalServer() {
    kill(pid_, SIGKILL);
    waitChild(pid_);
  }

  int port() const { return port_; }

  /// "http://HOST:PORT" + path ("https://" for a TLS server).
  std::string url(const std::string& host, const std::string& path) const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }
  std::string url(const std::string& path) const { return url(kPublicAddress, path); }

 private:
  explicit LocalServer(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  int port_ = 0;
  std::string scheme_;
};

}  // namespace zindlebot::search::testing

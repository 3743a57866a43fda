#pragma once
/// A local stand-in for Linear's GraphQL endpoint, run as a separate Python process.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "support/program.h"
#include "support/test_certificates.h"

namespace zindlebot::testing {

/// An HTTP server on 127.0.0.1 (tests/fixtures/linear/fake_linear_server.py) that answers
/// POSTs with canned responses per path and records every request it receives.
class FakeLinear {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  struct Response {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    Headers headers{{"Content-Type", "application/json"}};
    bool gzip = false;                     ///< send the body gzip-compressed
    double delaySeconds = 0;               ///< wait before answering
    std::optional<size_t> declaredLength;  ///< announce this many bytes (cuts the body short)
  };

  struct Request {
    std::string method;
    std::string path;
    Headers headers;
    std::string body;
    /// The first header of that name (case-insensitive), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
  };

  FakeLinear() = default;
  ~FakeLinear();
  FakeLinear(const FakeLinear&) = delete;
  FakeLinear& operator=(const FakeLinear&) = delete;

  /// Starts the server with one response per path (such as "/graphql"); over HTTPS with
  /// the server certificate of `tls` when that is given.
  Status start(const std::map<std::string, Response>& routes,
               const TestCertificates* tls = nullptr);

  /// "http://127.0.0.1:PORT" (or https) followed by `path`.
  std::string url(const std::string& path = "/graphql") const;
  int port() const { return port_; }

  /// The requests received so far, in order.
  std::vector<Request> requests() const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Session> server_;
  int port_ = 0;
  std::string scheme_ = "http";
};

}  // namespace zindlebot::testing

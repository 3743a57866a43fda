#pragma once
/// One HTTP/1.1 GET exchange at a time over libcurl, for the guarded fetch.

#include <chrono>
#include <optional>
#include <string>

#include "common/error.h"

namespace zindlebot::search {

struct TransferRequest {
  std::string url;        ///< absolute http or https URL
  std::string host;       ///< the URL's host name, for refusal texts
  std::string userAgent;  ///< the only header the caller sets
  std::string referer;    ///< empty: no Referer header
  /// Proxy URL, or empty for a direct connection. On a direct connection every address
  /// actually connected to is checked with `blockedHTTPIP`, so a name that resolves
  /// differently at connect time than when the URL was checked still cannot reach a
  /// private or local address.
  std::string proxy;
  std::chrono::milliseconds timeLimit{0};
  size_t bodyLimit = 0;
};

struct TransferResponse {
  long status = 0;
  std::string statusText;  ///< code and reason phrase as sent: "404 Not Found"
  std::optional<std::string> location;
  std::optional<std::string> contentType;
  /// The body after gzip decoding, read only for 2xx statuses and cut at `bodyLimit`
  /// (the transfer stops there: nothing beyond the limit is read).
  std::string body;
};

/// One libcurl easy handle for the requests of one fetch, so a redirect chain can reuse its
/// connections. Redirects are not followed here; the caller decides each step. DNS and
/// TLS sessions are cached process-wide. Not for use by two threads at once.
class CurlClient {
 public:
  CurlClient();
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  /// Sends the request and reads the response. The error text is the cause alone: libcurl's
  /// message, or the refusal of a connected address.
  Result<TransferResponse> perform(const TransferRequest& request);

 private:
  void* handle_;
};

}  // namespace zindlebot::search

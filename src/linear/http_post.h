#pragma once
/// The one HTTP exchange the Linear client makes: a JSON POST with the API key.

#include <string>
#include <string_view>

#include "common/error.h"
#include "linear/client.h"

namespace zindlebot::linear {

struct HTTPAnswer {
  int code = 0;
  std::string status;  ///< code and reason phrase of the final response: "401 Unauthorized"
  std::string body;    ///< after gzip decoding
};

/// Posts `body` to `http.endpoint` with the headers "Authorization: <apiKey>" and
/// "Content-Type: application/json", within `http.timeout`. Follows redirects (the key is
/// not sent on to another host), takes proxies from the usual environment variables,
/// accepts gzip and verifies TLS certificates (against SSL_CERT_FILE when that is set).
/// Any status code is an answer; failing to get one is the error, whose text never holds
/// the key.
Result<HTTPAnswer> postJSON(const HTTPSettings& http, std::string_view apiKey,
                            std::string_view body);

}  // namespace zindlebot::linear

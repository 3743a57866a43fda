#include "linear/http_post.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/curl_defaults.h"
#include "common/text.h"

namespace zindlebot::linear {
namespace {

// Linear's answers are a few kilobytes; a body this large is not one of them, and reading
// it whole would only exhaust memory.
constexpr size_t kMaxBody = size_t{16} * 1024 * 1024;

struct Transfer {
  std::string body;
  bool tooLarge = false;
  std::string status;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer->body.size() + n > kMaxBody) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, n);
  return n;
}

// Keeps the status line of the last response (after redirects and interim answers):
// "HTTP/1.1 401 Unauthorized" gives "401 Unauthorized".
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    size_t space = line.find(' ');
    transfer->status = space == std::string_view::npos
                           ? std::string()
                           : std::string(trimSpace(line.substr(space + 1)));
  }
  return n;
}

// Control characters would let the key break out of its header line.
bool validHeaderValue(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<HTTPAnswer> postJSON(const HTTPSettings& http, std::string_view apiKey,
                            std::string_view body) {
  if (!validHeaderValue(apiKey)) {
    return fail("Linear API key holds a character that is not allowed in an HTTP header");
  }
  initCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("Linear request: cannot create an HTTP client");

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const std::string& line :
       {"Authorization: " + std::string(apiKey), std::string("Content-Type: application/json"),
        // no "Expect: 100-continue" round trip for larger bodies
        std::string("Expect:")}) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return fail("Linear request: out of memory");
    // grown is the same list with the line added: hand its ownership over without a free.
    (void)headers.release();
    headers.reset(grown);
  }

  Transfer transfer;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, http.endpoint.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  setCommonCurlOptions(h);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(http.timeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  CURLcode code = curl_easy_perform(h);
  if (transfer.tooLarge) {
    return fail("Linear request: response body is larger than " + std::to_string(kMaxBody) +
                " bytes");
  }
  if (code != CURLE_OK) {
    std::string_view reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    return fail("Linear request: " + std::string(trimSpace(reason)));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  HTTPAnswer answer;
  answer.code = static_cast<int>(status);
  answer.status = transfer.status.empty() ? std::to_string(status) : transfer.status;
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace zindlebot::linear

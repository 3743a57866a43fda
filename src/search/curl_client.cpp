#include "search/curl_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "common/curl_defaults.h"
#include "common/text.h"
#include "search/ip_address.h"

namespace zindlebot::search {
namespace {

// The process-wide share: DNS answers and TLS sessions. Connections are not shared, because
// libcurl does not support one connection cache used by concurrent threads; each fetch
// reuses the connections of its own redirect chain.
class Share {
 public:
  static CURLSH* get() {
    static Share share;
    return share.handle_;
  }

 private:
  Share() {
    initCurl();
    handle_ = curl_share_init();
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static std::mutex& mutexFor(curl_lock_data data) {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
    return mutexes[static_cast<size_t>(data) % mutexes.size()];
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void*) { mutexFor(data).lock(); }
  static void unlock(CURL*, curl_lock_data data, void*) { mutexFor(data).unlock(); }

  CURLSH* handle_;
};

struct Exchange {
  const TransferRequest* request;
  TransferResponse response;
  std::optional<std::string> refusal;  // a connected address the guard refused
  bool stoppedOnPurpose = false;       // the body callback ended the transfer
};

std::string_view trimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line = trimHeaderSpace(std::string_view(data, size * count));
  TransferResponse& r = exchange->response;
  if (line.starts_with("HTTP/")) {
    // A new response begins (an interim 1xx came before, or this is the first).
    r = TransferResponse{};
    size_t space = line.find(' ');
    r.statusText = space == std::string_view::npos ? "" : trimHeaderSpace(line.substr(space));
    // Like before, a status line without a number leaves 0, which is never a success.
    r.status = std::strtol(r.statusText.c_str(), nullptr, 10);
    return size * count;
  }
  if (line.empty() && r.status > 299) {
    // The headers of a final response that is not a success are all the caller needs: a
    // redirect's Location or the status for the error. Its body is never waited for.
    exchange->stoppedOnPurpose = true;
    return 0;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string_view name = line.substr(0, colon);
  std::string value(trimHeaderSpace(line.substr(colon + 1)));
  if (!r.location && equalFold(name, "Location")) r.location = value;
  if (!r.contentType && equalFold(name, "Content-Type")) r.contentType = value;
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  TransferResponse& r = exchange->response;
  if (r.status < 200 || r.status > 299) {  // only a success's body is ever used
    exchange->stoppedOnPurpose = true;
    return length == 0 ? 1 : 0;
  }
  const size_t room = exchange->request->bodyLimit - r.body.size();
  r.body.append(data, std::min(length, room));
  if (length >= room) {
    exchange->stoppedOnPurpose = true;
    return length == 0 ? 1 : 0;
  }
  return length;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->request->proxy.empty()) {
    IPAddress ip = IPAddress::fromSockaddr(&address->addr);
    if (blockedHTTPIP(ip)) {
      exchange->refusal = "refusing to fetch private or local address " + formatIP(ip) +
                          " for host " + quote(exchange->request->host);
      return CURL_SOCKET_BAD;
    }
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

CurlClient::CurlClient() : handle_(nullptr) {
  CURLSH* share = Share::get();
  handle_ = curl_easy_init();
  if (handle_ != nullptr) curl_easy_setopt(handle_, CURLOPT_SHARE, share);
}

CurlClient::~CurlClient() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

Result<TransferResponse> CurlClient::perform(const TransferRequest& request) {
  CURL* h = handle_;
  if (h == nullptr) return fail("cannot create an HTTP client");
  // A reset keeps the handle's live connections and the share; every option is set anew.
  curl_easy_reset(h);
  Exchange exchange{.request = &request};
  char errorText[CURL_ERROR_SIZE] = "";
  curl_slist* headers = curl_slist_append(nullptr, "Accept:");  // no header of curl's own

  curl_easy_setopt(h, CURLOPT_SHARE, Share::get());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  setCommonCurlOptions(h);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (!request.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, request.referer.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());  // "" means no proxy at all
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // exceptions were applied when choosing it
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  if (rc == CURLE_WRITE_ERROR && exchange.stoppedOnPurpose) rc = CURLE_OK;
  if (rc == CURLE_OK) return std::move(exchange.response);
  if (exchange.refusal && rc == CURLE_COULDNT_CONNECT) return fail(*exchange.refusal);
  return fail(errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(rc));
}

}  // namespace zindlebot::search

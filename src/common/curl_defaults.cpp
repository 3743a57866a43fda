/*
 * Initialises libcurl once per process and applies the option set that every request handle
 * shares.
 */
#include "common/curl_defaults.h"

#include <cstdlib>
#include <mutex>

namespace zindlebot {

void initCurl() {
  static std::once_flag once;
  // std::call_once runs curl_global_init a single time even when several threads make the first
  // call together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setCommonCurlOptions(CURL* h) {
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // No signals are used for timeouts or name lookups, which matters when handles run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty variable counts as unset, so the system roots stay in use.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  }
}

}  // namespace zindlebot

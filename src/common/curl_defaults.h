#pragma once
/// What every HTTP exchange of this program has in common, on libcurl.

#include <curl/curl.h>

namespace zindlebot {

/// Initialises libcurl for the process, once; safe to call from any thread.
void initCurl();

/// Sets the options every request shares: HTTP/1.1 (so the server's own reason phrase is
/// the status text), http and https only (for redirects too), gzip, no signals, and
/// certificate and host-name verification against the system roots, or against
/// SSL_CERT_FILE / SSL_CERT_DIR when set, as other TLS clients honour them.
void setCommonCurlOptions(CURL* handle);

}  // namespace zindlebot

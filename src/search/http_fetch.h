#pragma once
/// Fetching outside URLs: guarded against private and local addresses, bounded in time,
/// redirects and size.

#include <boost/url/url.hpp>
#include <chrono>
#include <string>

#include "common/error.h"
#include "search/url_guard.h"

namespace zindlebot::search {

inline constexpr std::chrono::milliseconds kFetchTimeLimit{12'000};
inline constexpr int kMaxRequests = 5;
inline constexpr size_t kMaxBodyBytes = size_t{2} * 1024 * 1024;

/// A GET request built by the caller: the URL and its own User-Agent, no other header.
struct FetchRequest {
  boost::urls::url url;
  std::string userAgent;
};

/// What a fetch may depend on besides the request. Tests replace the resolver (the seam at
/// the network boundary) and shorten the time limit.
struct FetchSettings {
  Resolver resolve = systemResolve;
  std::chrono::milliseconds timeLimit = kFetchTimeLimit;
};

/// Fetches the request's URL after `validatePublicHTTPURL`, following at most 4 redirects
/// (301, 302, 303, 307, 308 with a Location), each target guarded before it is requested.
/// One time limit covers the whole chain. Proxies come from the environment. On success the
/// body (gzip decoded, cut at 2 MiB without error). Fails unless the last status is 2xx
/// ("website returned 404 Not Found"); exchange failures read "Get \"URL\": cause".
Result<std::string> fetchHTTP(const FetchRequest& request, const FetchSettings& settings = {});

struct FetchedPage {
  std::string body;
  std::string finalURL;  ///< the URL of the request that produced the body
};

/// `fetchHTTP` that also accepts only HTML or plain text: a Content-Type that is present
/// and contains neither "text/html" nor "text/plain" (in any letter case) fails with
/// "unsupported content type \"...\"".
Result<FetchedPage> fetchHTTPWithURL(const FetchRequest& request,
                                     const FetchSettings& settings = {});

}  // namespace zindlebot::search

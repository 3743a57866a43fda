/*
 * Runs a guarded GET and its redirect chain on one libcurl client, then checks the final status
 * and, for page fetches, the content type. fetchChain validates the start URL and sends each
 * request with the time left before one shared deadline. For each redirect it resolves the
 * Location against the current URL, counts it, guards the target and derives the Referer before
 * moving on. fetchHTTP and fetchHTTPWithURL share that chain and checkStatus, and differ only in
 * the content-type test and in returning the final URL.
 */
#include "search/http_fetch.h"

#include <boost/url/parse.hpp>
#include <cstdlib>

#include "common/text.h"
#include "search/curl_client.h"
#include "search/proxy_env.h"
#include "search/url_text.h"

namespace zindlebot::search {
namespace {

using Clock = std::chrono::steady_clock;

struct FinalResponse {
  TransferResponse response;
  std::string url;
};

// The URL as an error may show it: a password is masked.
std::string displayURL(const boost::urls::url& url) {
  if (!url.has_password()) return std::string(url.buffer());
  boost::urls::url copy = url;
  copy.set_password("***");
  return std::string(copy.buffer());
}

// The form the HTTP client reports an exchange failure in: `Get "URL": cause`.
Error clientError(std::string_view url, std::string_view cause) {
  return Error("Get " + quote(url) + ": " + std::string(cause));
}

bool isRedirect(long status) {
  // 304 is left out, so it ends the chain and then fails the 2xx check as "website returned 304
  // Not Modified".
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<boost::urls::url> resolveLocation(const boost::urls::url& base,
                                         const std::string& location) {
  auto ref = parseURL(location);
  if (!ref) return fail(ref.error());
  boost::urls::url target;
  auto resolved = boost::urls::resolve(base, *ref, target);
  if (!resolved) return fail(resolved.error().message());
  target.normalize_scheme();
  return target;
}

// Where the next request says it came from: the previous URL without credentials or
// fragment, and nothing when the step goes from https to http.
std::string refererFor(const boost::urls::url& from, const boost::urls::url& to) {
  if (from.scheme() == "https" && to.scheme() == "http") return "";
  boost::urls::url referer = from;
  referer.remove_userinfo();
  referer.remove_fragment();
  return std::string(referer.buffer());
}

std::string proxyFor(const boost::urls::url& url) {
  // Looked up for each request, because a redirect can change the scheme or host and with them the
  // proxy that applies.
  return proxyFromEnvironment(url, [](const char* name) { return std::getenv(name); });
}

Result<FinalResponse> fetchChain(const FetchRequest& request, const FetchSettings& settings) {
  // A refused start URL is returned as is, without the "Get" prefix, and no request is made.
  if (auto allowed = validatePublicHTTPURL(request.url, settings.resolve); !allowed) {
    return fail(allowed.error());
  }
  // One deadline covers the whole chain, so each request gets only what earlier hops left: with 12
  // s and a first hop taking 5 s, the second may use 7 s.
  const auto deadline = Clock::now() + settings.timeLimit;
  CurlClient client;
  boost::urls::url current = request.url;
  std::string referer;
  // `requests` counts the requests sent, including this one. With kMaxRequests at 5, a Location in
  // the fifth response is refused, so at most 4 redirects are followed.
  for (int requests = 1;; ++requests) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
      return fail(clientError(displayURL(current), "time limit exceeded before the request"));
    }
    TransferRequest transfer{
        .url = std::string(current.buffer()),
        .host = current.host_address(),
        .userAgent = request.userAgent,
        .referer = referer,
        .proxy = proxyFor(current),
        .timeLimit = remaining,
        .bodyLimit = kMaxBodyBytes,
    };
    auto response = client.perform(transfer);
    if (!response) return fail(clientError(displayURL(current), response.error().text()));
    const std::optional<std::string>& locationHeader = response->location;
    // A redirect status without a usable Location is returned as the final response, and then
    // fails the status check as "website returned 302 Found".
    if (!isRedirect(response->status) || !locationHeader || locationHeader->empty()) {
      return FinalResponse{std::move(*response), std::string(current.buffer())};
    }
    const std::string& location = *locationHeader;
    auto next = resolveLocation(current, location);
    if (!next) {
      return fail(clientError(
          displayURL(current),
          "failed to parse Location header " + quote(location) + ": " + next.error().text()));
    }
    // The count is checked only after the Location parses, so a malformed fifth Location reports
    // the parse error. Both errors name the Location as sent, not the resolved URL.
    if (requests >= kMaxRequests) return fail(clientError(location, "too many redirects"));
    if (auto allowed = validatePublicHTTPURL(*next, settings.resolve); !allowed) {
      return fail(clientError(location, allowed.error().text()));
    }
    // Must run before current is replaced, since the Referer is built from the old URL.
    referer = refererFor(current, *next);
    current = std::move(*next);
  }
}

Status checkStatus(const TransferResponse& response) {
  if (response.status < 200 || response.status > 299) {
    // statusText carries the code and the reason phrase, which gives "website returned 404 Not
    // Found".
    return fail("website returned " + response.statusText);
  }
  return {};
}

}  // namespace

Result<std::string> fetchHTTP(const FetchRequest& request, const FetchSettings& settings) {
  auto final = fetchChain(request, settings);
  if (!final) return fail(final.error());
  if (auto ok = checkStatus(final->response); !ok) return fail(ok.error());
  return std::move(final->response.body);
}

Result<FetchedPage> fetchHTTPWithURL(const FetchRequest& request, const FetchSettings& settings) {
  auto final = fetchChain(request, settings);
  if (!final) return fail(final.error());
  if (auto ok = checkStatus(final->response); !ok) return fail(ok.error());
  const std::string contentType = final->response.contentType.value_or("");
  const std::string lowered = toLower(contentType);
  // A missing or empty Content-Type is accepted. The test is a case-insensitive substring search,
  // so "TEXT/HTML; charset=UTF-8" passes and "application/xhtml+xml" does not.
  if (!contentType.empty() && lowered.find("text/html") == std::string::npos &&
      lowered.find("text/plain") == std::string::npos) {
    return fail("unsupported content type " + quote(contentType));
  }
  return FetchedPage{std::move(final->response.body), std::move(final->url)};
}

}  // namespace zindlebot::search

#include "search/url_guard.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "common/text.h"

namespace zindlebot::search {
namespace {

bool isLocalName(std::string_view host) {
  // A trailing dot is dropped, so "localhost." is caught as well.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string name = toLower(host);
  return name == "localhost" || name.ends_with(".localhost");
}

}  // namespace

Result<std::vector<IPAddress>> systemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing the socket type keeps getaddrinfo from listing each address once per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    return fail("lookup " + host + ": " + gai_strerror(rc));
  }
  std::vector<IPAddress> addresses;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    IPAddress ip = IPAddress::fromSockaddr(ai->ai_addr);
    // Entries that give size 0 are skipped, and an address listed twice is kept once.
    if (ip.size != 0 && std::find(addresses.begin(), addresses.end(), ip) == addresses.end()) {
      addresses.push_back(ip);
    }
  }
  freeaddrinfo(list);
  return addresses;
}

Status validatePublicHTTPURL(const boost::urls::url_view& url, const Resolver& resolve) {
  if (url.scheme() != "http" && url.scheme() != "https") {
    return fail("only http and https URLs are allowed");
  }
  std::string host;
  try {
    // Any exception while reading the host becomes an ordinary failure instead of leaving the
    // function.
    host = std::string(trimSpace(url.host_address()));
  } catch (const std::exception& e) {
    return fail(std::string("url host: ") + e.what());
  }
  if (host.empty()) {
    return fail("url must include a host");
  }
  if (isLocalName(host)) {
    return fail("refusing to fetch local host " + quote(host));
  }
  std::vector<IPAddress> addresses;
  // A literal IP address is checked as it stands, with no lookup.
  if (auto literal = IPAddress::parse(host)) {
    addresses.push_back(*literal);
  } else {
    auto resolved = resolve(host);
    if (!resolved) {
      return fail("resolve " + quote(host) + ": " + resolved.error().text());
    }
    addresses = std::move(*resolved);
  }
  // A resolver that succeeds with an empty list is refused rather than let through.
  if (addresses.empty()) {
    return fail("resolve " + quote(host) + ": no addresses");
  }
  // Every address must pass: one blocked address among public ones refuses the whole URL.
  for (const IPAddress& ip : addresses) {
    if (blockedHTTPIP(ip)) {
      return fail("refusing to fetch private or local address " + formatIP(ip) + " for host " +
                  quote(host));
    }
  }
  return {};
}

}  // namespace zindlebot::search

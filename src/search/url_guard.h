#pragma once
/// The guard that every outside URL passes before it is fetched.

#include <boost/url/url_view.hpp>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "search/ip_address.h"

namespace zindlebot::search {

/// Resolves a host name to all of its addresses, in the resolver's order. The error text is
/// the resolver's own, without the host in front.
using Resolver = std::function<Result<std::vector<IPAddress>>(const std::string& host)>;

/// The system resolver (getaddrinfo, IPv4 and IPv6 addresses, duplicates removed).
Result<std::vector<IPAddress>> systemResolve(const std::string& host);

/// Refuses a URL unless it is http or https with a host that is not a local name and whose
/// every address passes `blockedHTTPIP`. IP literals are judged without a lookup; other
/// names go through `resolve`, which may block as long as the lookup takes. The scheme must
/// already be lower-case (as the URL parsing of this module leaves it).
Status validatePublicHTTPURL(const boost::urls::url_view& url, const Resolver& resolve);

}  // namespace zindlebot::search

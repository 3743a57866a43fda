#pragma once
/// Choosing an HTTP proxy from the usual environment variables.

#include <boost/url/url_view.hpp>
#include <functional>
#include <string>

namespace zindlebot::search {

/// Reads one environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// The proxy for a request to `url`, or empty text for a direct connection:
/// HTTPS_PROXY/https_proxy for https URLs, HTTP_PROXY/http_proxy for http URLs (ignored
/// when REQUEST_METHOD is set, since a CGI environment lets a client set HTTP_PROXY), the
/// upper-case name first. Never for "localhost" or a loopback IP. NO_PROXY/no_proxy lists
/// exceptions, comma-separated: "*" for all, an IP or CIDR range, or a domain name with an
/// optional ":port" that matches the name and its subdomains (".name" and "*.name" only the
/// subdomains).
std::string proxyFromEnvironment(const boost::urls::url_view& url, const EnvLookup& getenv);

}  // namespace zindlebot::search

/*
 * Picks the proxy URL for a request from environment variables read through an injected lookup.
 * proxyFromEnvironment chooses the variable by scheme, then bypasses the proxy for localhost,
 * loopback IPs and NO_PROXY entries. excluded splits that list, and matchesEntry tests each entry
 * as a CIDR range, an exact IP, or a domain pattern with an optional port.
 */
#include "search/proxy_env.h"

#include <charconv>

#include "common/text.h"
#include "search/ip_address.h"

namespace zindlebot::search {
namespace {

std::string envAny(const EnvLookup& getenv, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = getenv(name);
    // An empty value counts as unset, so the lower-case name is consulted next.
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool inCIDR(const IPAddress& ip, std::string_view cidr) {
  size_t slash = cidr.find('/');
  auto network = IPAddress::parse(cidr.substr(0, slash));
  int bits = 0;
  std::string_view prefix = cidr.substr(slash + 1);
  auto [ptr, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
  // The prefix must be all digits and no wider than the address, and both families must agree, so
  // an IPv4 range never matches an IPv6 host.
  if (!network || ec != std::errc() || ptr != prefix.data() + prefix.size() ||
      network->size != ip.size || bits < 0 || static_cast<size_t>(bits) > 8 * ip.size) {
    return false;
  }
  for (int i = 0; i < bits; ++i) {
    int mask = 0x80 >> (i % 8);
    if ((ip.bytes[i / 8] & mask) != (network->bytes[i / 8] & mask)) return false;
  }
  return true;
}

bool matchesEntry(std::string_view entry, const std::string& host, std::string_view port) {
  auto hostIP = IPAddress::parse(host);
  if (entry.find('/') != std::string_view::npos) {
    return hostIP && inCIDR(*hostIP, entry);
  }
  // IP entries are tried before the port split, so the colons in an IPv6 literal are not read as a
  // port.
  if (auto ip = IPAddress::parse(entry)) {
    return hostIP && *hostIP == *ip;
  }
  std::string_view pattern = entry;
  size_t colon = pattern.rfind(':');
  if (colon != std::string_view::npos) {
    // port is the effective port, so example.com:80 matches a plain http URL.
    if (pattern.substr(colon + 1) != port) return false;
    pattern = pattern.substr(0, colon);
  }
  if (pattern.starts_with("*.")) pattern.remove_prefix(1);
  // A leading dot, which *. also leaves behind, matches only subdomains and never the bare name.
  if (pattern.starts_with(".")) return host.ends_with(pattern);
  // The dot check keeps notexample.com from matching example.com.
  return host == pattern || (host.ends_with(pattern) && host.size() > pattern.size() &&
                             host[host.size() - pattern.size() - 1] == '.');
}

bool isLoopback(const IPAddress& ip) {
  std::string text = formatIP(ip);  // IPv4-mapped addresses print as dotted quads
  // Any 127.x.y.z counts, not just 127.0.0.1.
  return text.starts_with("127.") || text == "::1";
}

bool excluded(const EnvLookup& getenv, const std::string& host, std::string_view port) {
  std::string list = toLower(envAny(getenv, "NO_PROXY", "no_proxy"));
  size_t start = 0;
  // The <= lets the text after the last comma be read. An empty list yields one empty entry, which
  // is skipped.
  while (start <= list.size()) {
    size_t comma = std::min(list.find(',', start), list.size());
    std::string_view entry = trimSpace(std::string_view(list).substr(start, comma - start));
    if (entry == "*" || (!entry.empty() && matchesEntry(entry, host, port))) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::string proxyFromEnvironment(const boost::urls::url_view& url, const EnvLookup& getenv) {
  std::string proxy;
  if (url.scheme() == "https") {
    proxy = envAny(getenv, "HTTPS_PROXY", "https_proxy");
  } else if (url.scheme() == "http" && getenv("REQUEST_METHOD") == nullptr) {
    proxy = envAny(getenv, "HTTP_PROXY", "http_proxy");
  }
  if (proxy.empty()) return "";
  // NO_PROXY is lowercased too, so matching ignores case.
  std::string host = toLower(url.host_address());
  // Loopback targets are checked before NO_PROXY and always go direct.
  if (host == "localhost") return "";
  if (auto ip = IPAddress::parse(host); ip && isLoopback(*ip)) return "";
  std::string port(url.port());
  if (port.empty()) port = url.scheme() == "https" ? "443" : "80";
  if (excluded(getenv, host, port)) return "";
  return proxy;
}

}  // namespace zindlebot::search

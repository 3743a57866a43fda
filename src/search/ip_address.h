#pragma once
/// IP addresses as raw bytes, their text forms, and the test for addresses we never fetch.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace zindlebot::search {

/// An IP address: 4 bytes for IPv4, 16 for IPv6. A size of 0 is the missing address.
struct IPAddress {
  std::array<uint8_t, 16> bytes{};
  size_t size = 0;

  /// Parses dotted-quad IPv4 or IPv6 text (no brackets, no zone). nullopt otherwise.
  static std::optional<IPAddress> parse(std::string_view text);
  /// The address of an AF_INET or AF_INET6 socket address; the missing address otherwise.
  static IPAddress fromSockaddr(const sockaddr* address);

  bool operator==(const IPAddress&) const = default;
};

/// Standard text: dotted quad for IPv4 and IPv4-mapped IPv6, compressed lower-case hex
/// (RFC 5952) for other IPv6 addresses, "<nil>" for the missing address.
std::string formatIP(const IPAddress& ip);

/// True for addresses a fetch of an outside URL must never reach: the missing address,
/// loopback, private (RFC 1918, fc00::/7), link-local unicast, unspecified, multicast and
/// the shared address space 100.64.0.0/10. IPv4 classes also cover their IPv4-mapped form.
bool blockedHTTPIP(const IPAddress& ip);

}  // namespace zindlebot::search

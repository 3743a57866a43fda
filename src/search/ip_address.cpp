/*
 * Converts IP addresses between text, socket addresses and a fixed 16-byte buffer with a used
 * length, prints them in standard text, and decides which ones outbound fetches must refuse. parse
 * and fromSockaddr fill an IPAddress. formatIP and blockedHTTPIP both try ipv4Form first, so an
 * IPv4-mapped IPv6 address prints and is judged exactly like its IPv4 form. Only other 16-byte
 * addresses reach the IPv6 printer and the IPv6 rules.
 */
#include "search/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <string>

namespace zindlebot::search {
namespace {

// The IPv4 form of a 4-byte address or of an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
std::optional<std::array<uint8_t, 4>> ipv4Form(const IPAddress& ip) {
  if (ip.size == 4) {
    return std::array<uint8_t, 4>{ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]};
  }
  // Sizes other than 4 and 16, such as the missing address of size 0, have no IPv4 form.
  if (ip.size != 16) return std::nullopt;
  // The mapped form needs bytes 0 to 9 zero, bytes 10 and 11 equal to 0xFF, and the IPv4 address
  // in bytes 12 to 15, so a form like ::102:304 is not treated as IPv4.
  for (int i = 0; i < 10; ++i) {
    if (ip.bytes[i] != 0) return std::nullopt;
  }
  if (ip.bytes[10] != 0xFF || ip.bytes[11] != 0xFF) return std::nullopt;
  return std::array<uint8_t, 4>{ip.bytes[12], ip.bytes[13], ip.bytes[14], ip.bytes[15]};
}

bool blockedIPv4(const std::array<uint8_t, 4>& a) {
  const bool unspecified = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
  return unspecified || a[0] == 127                      // loopback
         || a[0] == 10                                   // private
         || (a[0] == 172 && (a[1] & 0xF0) == 16)         // private 172.16.0.0/12
         || (a[0] == 192 && a[1] == 168)                 // private
         || (a[0] == 169 && a[1] == 254)                 // link-local
         || (a[0] & 0xF0) == 224                         // multicast
         || (a[0] == 100 && a[1] >= 64 && a[1] <= 127);  // shared address space
}

bool blockedIPv6(const std::array<uint8_t, 16>& b) {
  bool zeroUpTo15 = true;
  for (int i = 0; i < 15; ++i) zeroUpTo15 = zeroUpTo15 && b[i] == 0;
  // fc00::/7 fixes the top seven bits, so the first byte is 0xFC or 0xFD. fe80::/10 covers fe80 to
  // febf, which leaves fec0::1 and fe00::1 allowed.
  return (zeroUpTo15 && (b[15] == 0 || b[15] == 1))  // unspecified, loopback
         || (b[0] & 0xFE) == 0xFC                    // unique local
         || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)  // link-local
         || b[0] == 0xFF;                            // multicast
}

}  // namespace

std::optional<IPAddress> IPAddress::parse(std::string_view text) {
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  std::string s(text);
  IPAddress ip;
  // IPv4 is tried first, and size stays 0 until a parse succeeds. Text accepted by neither family
  // yields nullopt.
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) {
    ip.size = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
    ip.size = 16;
    return ip;
  }
  return std::nullopt;
}

IPAddress IPAddress::fromSockaddr(const sockaddr* address) {
  IPAddress ip;
  // A null pointer, or a family other than AF_INET and AF_INET6, gives the missing address of size
  // 0.
  if (address == nullptr) return ip;
  if (address->sa_family == AF_INET) {
    sockaddr_in in;
    // Copying into a local struct avoids reading fields through a differently typed pointer. The
    // caller must pass storage at least as large as the struct for its family.
    std::memcpy(&in, address, sizeof in);
    std::memcpy(ip.bytes.data(), &in.sin_addr, 4);
    ip.size = 4;
  } else if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    std::memcpy(ip.bytes.data(), &in6.sin6_addr, 16);
    ip.size = 16;
  }
  return ip;
}

std::string formatIP(const IPAddress& ip) {
  if (auto v4 = ipv4Form(ip)) {
    return std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." +
           std::to_string((*v4)[2]) + "." + std::to_string((*v4)[3]);
  }
  if (ip.size != 16) return "<nil>";
  uint16_t groups[8];
  for (size_t i = 0; i < 8; ++i)
    groups[i] = static_cast<uint16_t>(ip.bytes[2 * i] << 8 | ip.bytes[2 * i + 1]);
  // The longest run of two or more zero groups becomes "::"; the first one on a tie.
  int bestStart = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      // This skips the rest of the run. out now ends in ':', so the next group gets no extra
      // separator, giving 1:0:0:2::3.
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    // Four hex digits at most: the buffer always holds them.
    const std::to_chars_result written = std::to_chars(buf, buf + sizeof buf, groups[i], 16);
    out.append(buf, written.ptr);
  }
  return out;
}

bool blockedHTTPIP(const IPAddress& ip) {
  if (auto v4 = ipv4Form(ip)) return blockedIPv4(*v4);
  // An address that is neither IPv4 nor 16 bytes long is blocked rather than let through.
  if (ip.size != 16) return true;  // missing address
  return blockedIPv6(ip.bytes);
}

}  // namespace zindlebot::search

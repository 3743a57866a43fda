/*
 * Tests the blocking rules, text formatting and parsing of IP addresses with table-driven cases,
 * each parsed from text first.
 */
#include "search/ip_address.h"

#include <gtest/gtest.h>

namespace zindlebot::search {
namespace {

TEST(BlockedHTTPIP, EveryBlockedClassInEachForm) {
  // Each class is listed at its edges where it has them and in IPv4-mapped form, so both the IPv4
  // rules and the mapping path through ipv4Form are exercised.
  const char* blocked[] = {
      // loopback
      "127.0.0.1",
      "127.255.255.254",
      "::ffff:127.0.0.1",
      "::1",
      // private
      "10.0.0.5",
      "10.255.255.255",
      "172.16.0.1",
      "172.31.255.255",
      "192.168.1.1",
      "::ffff:10.1.2.3",
      "::ffff:172.20.0.1",
      "::ffff:192.168.0.1",
      "fc00::1",
      "fdff:ffff::1",
      // link-local unicast
      "169.254.0.1",
      "169.254.169.254",
      "::ffff:169.254.1.1",
      "fe80::1",
      "febf::1",
      // unspecified
      "0.0.0.0",
      "::ffff:0.0.0.0",
      "::",
      // multicast, link-local multicast included
      "224.0.0.1",
      "239.255.255.255",
      "::ffff:224.0.0.251",
      "ff02::1",
      "ff0e::1",
      // shared address space, IPv4 and mapped only
      "100.64.0.1",
      "100.127.255.255",
      "::ffff:100.64.0.1",
  };
  for (const char* text : blocked) {
    auto ip = IPAddress::parse(text);
    // ASSERT ends the test on unparseable text, so *ip is never read from an empty optional.
    ASSERT_TRUE(ip) << text;
    EXPECT_TRUE(blockedHTTPIP(*ip)) << text;
  }
  // A default IPAddress has size 0, which blockedHTTPIP blocks.
  EXPECT_TRUE(blockedHTTPIP(IPAddress{})) << "the missing address";
}

TEST(BlockedHTTPIP, RangesThatPass) {
  const char* allowed[] = {
      "0.1.2.3", "198.18.0.1",  "198.19.255.255", "240.0.0.1",       "255.255.255.255",
      "fec0::1", "100.128.0.1", "100.63.255.255", "172.15.255.255",  "172.32.0.1",
      "8.8.8.8", "2001:db8::1", "::ffff:8.8.8.8", "64:ff9b::a00:1",  "192.169.0.1",
      "fe00::1", "::2",         "169.253.0.1",    "223.255.255.255", "2606:4700::1111",
  };
  for (const char* text : allowed) {
    auto ip = IPAddress::parse(text);
    ASSERT_TRUE(ip) << text;
    EXPECT_FALSE(blockedHTTPIP(*ip)) << text;
  }
}

TEST(FormatIP, StandardTextForms) {
  // Upper-case input comes out lower-case because groups are printed with to_chars in base 16.
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.5", "10.0.0.5"},
      {"::ffff:100.64.0.1", "100.64.0.1"},  // mapped addresses print as IPv4
      {"::1", "::1"},
      {"::", "::"},
      {"FE80:0:0:0:0:0:0:1", "fe80::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // first of two equal runs
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"::102:304", "::102:304"},                        // not written as ::1.2.3.4
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},                 // the longest run
  };
  for (const auto& [in, want] : cases) {
    auto ip = IPAddress::parse(in);
    ASSERT_TRUE(ip) << in;
    EXPECT_EQ(formatIP(*ip), want) << in;
  }
  EXPECT_EQ(formatIP(IPAddress{}), "<nil>");
}

TEST(IPAddressParse, RejectsNonLiterals) {
  // inet_pton takes only strict literals: no hex parts, no short or long dotted forms, and no
  // brackets or zone suffix.
  for (const char* text : {"", "example.com", "1.2.3", "0x7f.0.0.1", "[::1]", "fe80::1%eth0",
                           "1.2.3.4.5", "256.0.0.1"}) {
    EXPECT_FALSE(IPAddress::parse(text)) << text;
  }
}

}  // namespace
}  // namespace zindlebot::search

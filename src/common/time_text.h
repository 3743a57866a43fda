#pragma once
/// Texts for durations and points in time.

#include <chrono>
#include <string>

namespace zindlebot {

/// A duration as "1s", "1m4s", "8m32s", "10m0s", "1h0m0s"; below one second with the
/// largest fitting unit ("1.5ms", "250µs", "0s"), fractions without trailing zeros
/// ("1.5s"), negative durations with a leading "-".
std::string formatDuration(std::chrono::nanoseconds d);

/// RFC 3339 to the second in the local time zone: "2026-12-15T08:03:09+01:00",
/// with "Z" when the local zone is UTC.
std::string formatRFC3339(std::chrono::system_clock::time_point t);

}  // namespace zindlebot

/*
 * Checks formatDuration against a table of durations and expected texts, and formatRFC3339 in
 * several POSIX time zones. The LocalZone fixture saves TZ in SetUp. Each case then calls useZone
 * to set TZ and run tzset. TearDown puts back the saved value or unsets TZ, so a case's zone does
 * not reach other tests.
 */
#include "common/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace zindlebot {
namespace {

using namespace std::chrono_literals;

TEST(FormatDuration, MatchesTheUsualDurationTexts) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string expected;
  };
  // Traced example: 4min + 5001ms is 245001000000ns. The nine fraction digits give ".001", 245 %
  // 60 gives 5 and 245 / 60 gives 4, so the text is "4m5.001s". The two int64 extremes go through
  // the unsigned negation, which is why the most negative count ends in 808, one above the largest
  // positive count.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1\xC2\xB5s"},
      {1100ns, "1.1\xC2\xB5s"},
      {250us, "250\xC2\xB5s"},
      {1500us, "1.5ms"},
      {2200us, "2.2ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {3300ms, "3.3s"},
      {64s, "1m4s"},
      {8min + 32s, "8m32s"},
      {10min, "10m0s"},
      {1h, "1h0m0s"},
      {4min + 5001ms, "4m5.001s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {600s, "10m0s"},
      {100h, "100h0m0s"},
      {-1ns, "-1ns"},
      {-1500ms, "-1.5s"},
      {-(1h + 1s), "-1h0m1s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    // On failure, the raw nanosecond count is printed next to the mismatch.
    EXPECT_EQ(formatDuration(c.d), c.expected) << c.d.count();
  }
}

/// Sets TZ for the test and restores it afterwards.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ is kept apart from a set one, so TearDown can bring back exactly the earlier
    // state.
    saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void useZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Whole seconds since the epoch plus `extra`, cast to the clock's resolution; at(-1, 500ms) lies
// half a second before the epoch.
std::chrono::system_clock::time_point at(std::time_t seconds,
                                         std::chrono::nanoseconds extra = 0ns) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(extra);
}

TEST_F(LocalZone, FormatRFC3339InTheLocalZone) {
  // POSIX zone rules, so the test does not depend on installed zone files.
  constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
  const std::time_t winter = 1797318189;   // 2026-12-15T07:03:09Z
  const std::time_t summer = 1782907200;   // 2026-07-01T12:00:00Z
  const std::time_t newYear = 1767229200;  // 2026-01-01T01:00:00Z
  struct Case {
    const char* zone;
    std::chrono::system_clock::time_point t;
    std::string expected;
  };
  // Because formatRFC3339 floors to whole seconds, 999ms past still prints ":09", and at(-1,
  // 500ms) gives 23:59:59, not 00:00:00. POSIX zone strings count west as positive, so
  // "<-0330>3:30" prints "-03:30".
  const Case cases[] = {
      {"UTC0", at(winter), "2026-12-15T07:03:09Z"},
      {"GMT0BST,M3.5.0/1,M10.5.0", at(winter), "2026-12-15T07:03:09Z"},  // zero offset
      {"GMT0BST,M3.5.0/1,M10.5.0", at(summer), "2026-07-01T13:00:00+01:00"},
      {kCentralEurope, at(winter), "2026-12-15T08:03:09+01:00"},
      {kCentralEurope, at(summer), "2026-07-01T14:00:00+02:00"},
      {kCentralEurope, at(winter, 999ms), "2026-12-15T08:03:09+01:00"},  // to the second
      {"<+0530>-5:30", at(winter), "2026-12-15T12:33:09+05:30"},
      {"<-0330>3:30", at(newYear), "2025-12-31T21:30:00-03:30"},
      {"<-10>10", at(newYear), "2025-12-31T15:00:00-10:00"},
      {"UTC0", at(-1, 500ms), "1969-12-31T23:59:59Z"},  // before 1970: toward the past
      {"UTC0", at(0), "1970-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    // The zone is set before each call because formatRFC3339 reads the process's current local
    // zone.
    useZone(c.zone);
    EXPECT_EQ(formatRFC3339(c.t), c.expected) << c.zone;
  }
}

}  // namespace
}  // namespace zindlebot

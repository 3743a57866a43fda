/*
 * Checks that only the exact reason phrases for 401 and 403 stop reconnecting, and that the wait
 * announced before each attempt doubles from one second up to a ten-minute cap.
 */
#include "app/bridge/reconnect.h"

#include <string>
#include <vector>

#include "common/time_text.h"
#include "gtest/gtest.h"

namespace zindlebot::bridge {
namespace {

TEST(IsAuthError, ExactStatusTextsOnly) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"websocket dial failed: websocket handshake: declined; status=401 Unauthorized", true},
      {"websocket dial failed: websocket handshake: declined; status=403 Forbidden", true},
      // Another reason phrase with the same code is retried like any other failure.
      {"websocket dial failed: websocket handshake: declined; status=401 Token Expired", false},
      {"websocket dial failed: websocket handshake: declined; status=401 unauthorized", false},
      {"websocket dial failed: websocket handshake: declined; status=500 Internal Server Error",
       false},
      {"read websocket: close frame received: code 1000", false},
      {"EOF", false},
      // Only the text counts, wherever the words come from.
      {"read websocket: 403 Forbidden", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text is wrapped as a failed Status; a successful Status is never an authentication
    // error.
    EXPECT_EQ(isAuthError(Status(std::unexpected(Error(c.text)))), c.want);
  }
  EXPECT_FALSE(isAuthError(Status{}));
}

TEST(NextReconnectDelay, DoublesUpToTenMinutesAndStays) {
  // The waits announced for attempts 1 to 13.
  const std::vector<std::string> want = {"1s",   "2s",    "4s",    "8s",    "16s",   "32s",  "1m4s",
                                         "2m8s", "4m16s", "8m32s", "10m0s", "10m0s", "10m0s"};
  std::vector<std::string> got;
  std::chrono::seconds delay(1);
  // The delay is formatted before it is advanced, matching the order in which the loop logs it and
  // then waits. So 512 s shows as 8m32s, and the next 1024 s is capped to 600 s, shown as 10m0s.
  for (size_t attempt = 0; attempt < want.size(); ++attempt) {
    got.push_back(formatDuration(delay));
    delay = nextReconnectDelay(delay);
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace zindlebot::bridge

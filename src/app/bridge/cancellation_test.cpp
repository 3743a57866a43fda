/*
 * Tests Cancellation: actions run once in registration order, a dropped registration keeps its
 * action from running, registering after cancel runs the action at once, and an action may drop a
 * later registration.
 */
#include "app/bridge/cancellation.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace zindlebot::bridge {
namespace {

TEST(Cancellation, RunsLiveActionsOnceInOrder) {
  Cancellation cancellation;
  std::string ran;
  auto first = cancellation.onCancel([&] { ran += "1"; });
  std::optional<Cancellation::Registration> dropped;
  dropped.emplace(cancellation.onCancel([&] { ran += "x"; }));
  auto third = cancellation.onCancel([&] { ran += "3"; });
  dropped.reset();  // an action whose owner has gone never runs
  EXPECT_FALSE(cancellation.cancelled());
  EXPECT_EQ(ran, "");

  cancellation.cancel();
  EXPECT_TRUE(cancellation.cancelled());
  // Ids grow with each registration and the map is ordered by id, so the output follows
  // registration order.
  EXPECT_EQ(ran, "13");
  cancellation.cancel();
  EXPECT_EQ(ran, "13");
}

TEST(Cancellation, LateRegistrationRunsAtOnce) {
  Cancellation cancellation;
  cancellation.cancel();
  int ran = 0;
  auto late = cancellation.onCancel([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST(Cancellation, ActionMayDropOtherRegistrations) {
  Cancellation cancellation;
  int ran = 0;
  std::optional<Cancellation::Registration> other;
  auto first = cancellation.onCancel([&] {
    ++ran;
    // other was registered after first and is still pending when first runs; resetting it erases
    // its action before cancel reaches it.
    other.reset();
  });
  other.emplace(cancellation.onCancel([&] { ran += 10; }));
  cancellation.cancel();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zindlebot::bridge

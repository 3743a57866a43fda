#pragma once
/// The bridge's reconnect loop and its growing delay.

#include <boost/asio/awaitable.hpp>
#include <chrono>

#include "app/bridge/attempt.h"
#include "app/bridge/cancellation.h"
#include "common/error.h"

namespace zindlebot::bridge {

/// True for an error whose text contains "401 Unauthorized" or "403 Forbidden": the endpoint
/// refused the token, and trying again cannot help.
bool isAuthError(const Status& result);

/// The wait after `delay`: twice as long, at most 600 s.
std::chrono::seconds nextReconnectDelay(std::chrono::seconds delay);

/// Runs attempts until the cancellation (no error), an authentication refusal, or with
/// `reconnect` off any failure (that error). Between attempts it logs "connection ended: ..."
/// and "reconnecting in 1s (attempt 1)" and waits, 1 s at first and then `nextReconnectDelay`
/// of the last wait; neither the delay nor the count is ever reset. The cancellation ends a
/// wait at once.
boost::asio::awaitable<Status> runBridgeWithReconnect(Cancellation& cancellation,
                                                      const AttemptSettings& settings,
                                                      bool reconnect);

}  // namespace zindlebot::bridge

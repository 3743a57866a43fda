/*
 * Runs bridge attempts in a loop on the current executor, sleeping on one steady timer between
 * failures with a delay that doubles up to a cap. It stops on cancellation, on a refused token, or
 * on the first failure when reconnecting is off.
 */
#include "app/bridge/reconnect.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string>

#include "common/log.h"
#include "common/time_text.h"

namespace zindlebot::bridge {

namespace asio = boost::asio;

bool isAuthError(const Status& result) {
  if (result) {
    return false;
  }
  const std::string& text = result.error().text();
  return text.find("401 Unauthorized") != std::string::npos ||
         text.find("403 Forbidden") != std::string::npos;
}

// Doubling from 1 s gives 1, 2, 4, ... 512 s; the next step, 1024 s, is cut to 600 s and stays
// there.
std::chrono::seconds nextReconnectDelay(std::chrono::seconds delay) {
  return std::min(delay * 2, std::chrono::seconds(600));
}

asio::awaitable<Status> runBridgeWithReconnect(Cancellation& cancellation,
                                               const AttemptSettings& settings, bool reconnect) {
  std::chrono::seconds delay(1);
  int attempt = 0;
  // One timer serves every wait, so the cancel callback registered below targets the wait in
  // progress.
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    Status result = co_await runBridgeOnce(cancellation, settings);
    // An attempt ends without an error only when it has seen the cancellation.
    if (cancellation.cancelled() || result) {
      co_return Status{};
    }
    if (!reconnect || isAuthError(result)) {
      co_return result;
    }
    logLine("connection ended: " + result.error().text());
    ++attempt;
    logLine("reconnecting in " + formatDuration(delay) + " (attempt " + std::to_string(attempt) +
            ")");
    timer.expires_after(delay);
    {
      // The handle is kept in its own block, so it is destroyed right after the wait.
      auto stop = cancellation.onCancel([&timer] { timer.cancel(); });
      // The wait's error code, including the one from a cancelled timer, is taken as a tuple and
      // not inspected; the cancellation check below decides.
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    if (cancellation.cancelled()) {
      co_return Status{};
    }
    delay = nextReconnectDelay(delay);
  }
}

}  // namespace zindlebot::bridge

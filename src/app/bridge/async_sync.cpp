/*
 * Builds coroutine wake-ups on a steady timer that never expires, so cancelling it wakes every
 * waiter then pending. AsyncLock and TaskGroup each loop on their own flag or counter, waiting on
 * a Notifier until their condition holds.
 */
#include "app/bridge/async_sync.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <utility>

namespace zindlebot::bridge {

namespace asio = boost::asio;

Notifier::Notifier(const asio::any_io_executor& executor) : timer_(executor) {
  // Waits end only through cancel; cancel ends only the waits already pending, and later waits
  // block again.
  timer_.expires_at(asio::steady_timer::time_point::max());
}

asio::awaitable<void> Notifier::wait() {
  // The timer never expires; `notify` cancels the waits, which is the wake-up.
  co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
}

void Notifier::notify() { timer_.cancel(); }

AsyncLock::Held::~Held() {
  if (lock_ != nullptr) {
    // Every waiter wakes; the first to resume takes the lock and the rest loop back to waiting.
    lock_->locked_ = false;
    lock_->released_.notify();
  }
}

asio::awaitable<AsyncLock::Held> AsyncLock::lock() {
  while (locked_) {
    co_await released_.wait();
  }
  locked_ = true;
  co_return Held(this);
}

void TaskGroup::spawn(asio::awaitable<void> task) {
  ++running_;
  asio::co_spawn(executor_, std::move(task), [this](const std::exception_ptr& error) {
    // Counted down before the notify so that join's waiters see the new count when they re-test
    // it.
    --running_;
    ended_.notify();
    if (error) {
      std::rethrow_exception(error);
    }
  });
}

asio::awaitable<void> TaskGroup::join() {
  while (running_ > 0) {
    co_await ended_.wait();
  }
}

}  // namespace zindlebot::bridge

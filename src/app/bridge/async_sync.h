#pragma once
/// Waiting and mutual exclusion between coroutines that share the bridge's one event-loop
/// thread. Nothing here is safe across threads; nothing here needs to be.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace zindlebot::bridge {

/// Wakes every coroutine that waits on it at the time of `notify`. Waiters re-test their
/// condition after waking, as with a condition variable.
class Notifier {
 public:
  explicit Notifier(const boost::asio::any_io_executor& executor);

  /// Returns at the next `notify`. The notifier must outlive its waiters.
  boost::asio::awaitable<void> wait();
  void notify();

 private:
  boost::asio::steady_timer timer_;
};

/// A lock that a coroutine holds across the suspensions of one asynchronous write.
class AsyncLock {
 public:
  explicit AsyncLock(const boost::asio::any_io_executor& executor) : released_(executor) {}

  /// Releases the lock when it goes out of scope.
  class Held {
   public:
    explicit Held(AsyncLock* lock) : lock_(lock) {}
    Held(Held&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held();

   private:
    AsyncLock* lock_;
  };

  /// Waits until the lock is free and takes it.
  boost::asio::awaitable<Held> lock();

 private:
  bool locked_ = false;
  Notifier released_;
};

/// Coroutines started together whose end one can wait for, so that what they refer to
/// outlives them.
class TaskGroup {
 public:
  explicit TaskGroup(const boost::asio::any_io_executor& executor)
      : executor_(executor), ended_(executor) {}

  /// Starts `task` on the executor. An exception escaping a task ends the event loop's run
  /// with that exception.
  void spawn(boost::asio::awaitable<void> task);

  /// Returns once every task spawned so far has ended.
  boost::asio::awaitable<void> join();

 private:
  boost::asio::any_io_executor executor_;
  int running_ = 0;
  Notifier ended_;
};

}  // namespace zindlebot::bridge

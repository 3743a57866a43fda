#pragma once
/// The bridge's stop signal: cancelled once, by SIGINT or SIGTERM, and seen by every task
/// of the bridge's event loop.

#include <functional>
#include <map>

namespace zindlebot::bridge {

/// Used only on the event loop's one thread, so it needs no lock. Tasks either test it
/// (`cancelled`) at fixed points or register an action that interrupts what they wait for
/// (closing a connection, cancelling a timer, killing a child).
class Cancellation {
 public:
  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  bool cancelled() const { return cancelled_; }

  /// Cancels and runs each action once, in the order registered; an action whose
  /// registration an earlier action has dropped does not run. Later calls do nothing.
  void cancel();

  /// Keeps an action registered for its lifetime.
  class Registration {
   public:
    Registration(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    friend class Cancellation;
    Registration(Cancellation* owner, int id) : owner_(owner), id_(id) {}

    Cancellation* owner_;
    int id_;
  };

  /// Runs `action` on cancellation, or at once when already cancelled, unless the returned
  /// registration has been destroyed by then. The registration must not outlive this object.
  [[nodiscard]] Registration onCancel(std::function<void()> action);

 private:
  bool cancelled_ = false;
  int nextId_ = 0;
  std::map<int, std::function<void()>> actions_;
};

}  // namespace zindlebot::bridge

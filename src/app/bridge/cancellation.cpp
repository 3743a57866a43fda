#include "app/bridge/cancellation.h"

#include <utility>

namespace zindlebot::bridge {

void Cancellation::cancel() {
  if (cancelled_) {
    return;
  }
  cancelled_ = true;
  // One at a time, so that an action which drops another registration keeps that one's
  // action from running.
  while (!actions_.empty()) {
    auto next = actions_.begin();
    std::function<void()> action = std::move(next->second);
    actions_.erase(next);
    action();
  }
}

Cancellation::Registration Cancellation::onCancel(std::function<void()> action) {
  if (cancelled_) {
    action();
    return Registration(nullptr, 0);
  }
  int id = nextId_++;
  actions_.emplace(id, std::move(action));
  return Registration(this, id);
}

Cancellation::Registration::Registration(Registration&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}

Cancellation::Registration::~Registration() {
  if (owner_ != nullptr) {
    owner_->actions_.erase(id_);
  }
}

}  // namespace zindlebot::bridge

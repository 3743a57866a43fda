#include "app/bridge/cancellation.h"

#include <utility>

namespace zindlebot::bridge {

void Cancellation::cancel() {
  if (cancelled_) {
    return;
  }
  cancelled_ = true;
  // An action may drop registrations (its own or others'); work on a detached copy.
  std::map<int, std::function<void()>> actions = std::exchange(actions_, {});
  for (auto& [id, action] : actions) {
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

Cancellation::Registration::~Registration() {
  if (owner_ != nullptr) {
    owner_->actions_.erase(id_);
  }
}

}  // namespace zindlebot::bridge

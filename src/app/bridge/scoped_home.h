#pragma once
/// For tests: sets HOME for the life of the object and restores the earlier value after.

#include <cstdlib>
#include <optional>
#include <string>

namespace zindlebot::bridge {

class ScopedHome {
 public:
  /// nullopt unsets HOME.
  explicit ScopedHome(const std::optional<std::string>& home) {
    if (const char* old = std::getenv("HOME")) {
      saved_ = old;
    }
    set(home);
  }
  ~ScopedHome() { set(saved_); }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  static void set(const std::optional<std::string>& home) {
    if (home) {
      setenv("HOME", home->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  std::optional<std::string> saved_;
};

}  // namespace zindlebot::bridge

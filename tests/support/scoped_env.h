#pragma once
/// Setting an environment variable of the test process for one scope.

#include <optional>
#include <string>

namespace zindlebot::testing {

/// Sets (or, with nullopt, removes) one variable and puts back the earlier state on
/// destruction. Not for use while other threads read the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace zindlebot::testing

#pragma once
/// A private Secret Service for tests: its own D-Bus session bus and gnome-keyring daemon.

#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "support/program.h"
#include "support/scoped_env.h"

namespace zindlebot::testing {

/// Starts a D-Bus session bus that only this test can reach (its socket in a temporary
/// directory, no service activation) and an unlocked gnome-keyring serving the Secret
/// Service on it, with a temporary HOME and XDG directories. While it runs, the test
/// process's DBUS_SESSION_BUS_ADDRESS points at that bus, so `secret-tool` run by the code
/// under test never reaches the user's own keyring. The destructor stops both daemons,
/// restores the variable and removes the directory.
class SecretService {
 public:
  SecretService() = default;
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  /// Starts the bus and the keyring and waits until the Secret Service answers on the bus.
  Status start();

  /// Environment for a child program: the bus address, HOME and the XDG directories.
  EnvChanges environment() const;

  /// The temporary home directory.
  std::string home() const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Session> bus_;
  std::unique_ptr<Session> keyring_;
  std::string address_;
  std::optional<ScopedEnv> busAddress_;
};

}  // namespace zindlebot::testing

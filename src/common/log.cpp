/*
 * Writes log lines to standard error. A single process-wide mutex keeps concurrent lines whole,
 * and exitWithError logs its message before exiting.
 */
#include "common/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace zindlebot {

namespace {
std::mutex logMutex;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A zero-byte write also counts as failure, so the loop cannot spin forever on a descriptor
    // that takes nothing.
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void logLine(std::string_view message) {
  std::string line(message);
  if (line.empty() || line.back() != '\n') {
    line.push_back('\n');
  }
  // The line is built before the lock is taken, so only the write itself is serialized.
  std::lock_guard lock(logMutex);
  writeAll(STDERR_FILENO, line);
}

void exitWithError(std::string_view message) {
  logLine(message);
  std::exit(1);
}

}  // namespace zindlebot

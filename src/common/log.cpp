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

void logLine(std::string_view message) {
  std::string line(message);
  if (line.empty() || line.back() != '\n') {
    line.push_back('\n');
  }
  std::lock_guard lock(logMutex);
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void exitWithError(std::string_view message) {
  logLine(message);
  std::exit(1);
}

}  // namespace zindlebot

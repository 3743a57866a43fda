/*
 * Writes the text and its line feed with one fwrite from one buffer, then flushes so the result
 * appears at once.
 */
#include "app/command_output.h"

#include <cstdio>
#include <string>

#include "common/log.h"

namespace zindlebot::app {

void printLineOrExit(std::string_view text) {
  std::string line = std::string(text) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    exitWithError("write standard output failed");
  }
}

}  // namespace zindlebot::app

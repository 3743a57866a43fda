#pragma once
/// What command-line tasks print as their result.

#include <string_view>

namespace zindlebot::app {

/// Writes `text` and a line feed to standard output and flushes it. A task whose result
/// cannot be delivered has failed: the process ends as a fatal error.
void printLineOrExit(std::string_view text);

}  // namespace zindlebot::app

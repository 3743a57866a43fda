#pragma once
/// The process log: bare lines on standard error.

#include <string_view>

namespace zindlebot {

/// Writes `message` and a line feed (unless it already ends with one) to standard error in
/// one write under a process-wide lock, so lines from concurrent threads never interleave.
/// No date, time or other prefix is added. Write errors are ignored.
void logLine(std::string_view message);

/// Writes all of `bytes` to `fd`, going on after interrupted and partial writes. False when
/// the descriptor stops taking them (a closed pipe, say).
bool writeAll(int fd, std::string_view bytes);

/// Ends a command-line task that cannot go on: `message` as one line on standard error,
/// then exit status 1.
[[noreturn]] void exitWithError(std::string_view message);

}  // namespace zindlebot

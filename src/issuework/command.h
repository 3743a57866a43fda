#pragma once
/// Running git and tmux for the ticket workflow: an argument vector, never a shell, the
/// process's own environment and directory, and empty standard input.

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace zindlebot::issuework {

/// Runs `name` with `args`; the output is dropped on success. On failure the error reads
/// "NAME ARGS failed: REASON\nOUTPUT" with the arguments joined by spaces and both output
/// streams in the order written (so it ends in a line feed when there was no output).
Status runCommand(const std::string& name, const std::vector<std::string>& args);

/// Standard output of `name` with `args`, unchanged. Standard error is discarded and never
/// part of the error, which reads "NAME ARGS failed: REASON".
Result<std::string> commandOutput(const std::string& name, const std::vector<std::string>& args);

/// Both output streams in one buffer, in the order written, and the process's failure
/// ("exit status 1", "executable file not found" and the like), if any.
struct CombinedOutput {
  std::string output;
  std::optional<Error> error;
};
CombinedOutput commandCombinedOutput(const std::string& name, const std::vector<std::string>& args);

}  // namespace zindlebot::issuework

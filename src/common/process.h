#pragma once
/// Running external programs from an argument vector, never through a shell.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace zindlebot {

/// Finds an executable regular file on PATH (or checks a name that contains a slash).
/// nullopt when there is none. An empty PATH element means the working directory, but a
/// match found relative to it is refused (nullopt here, its own error when running), so a
/// program planted in the directory we run in never stands in for a real one.
std::optional<std::string> lookPath(const std::string& name);

enum class StderrMode {
  Discard,          ///< the child's standard error goes to /dev/null
  Capture,          ///< collected separately into `ProcessOutput::err`
  MergeIntoStdout,  ///< both streams into one buffer, in the order written
};

struct ProcessOptions {
  /// Bytes for the child's standard input; without it the child reads /dev/null.
  std::optional<std::string> input;
  StderrMode stderrMode = StderrMode::Discard;
  /// Working directory of the child; empty keeps ours.
  std::string dir;
};

struct ProcessOutput {
  std::string out;
  std::string err;
};

struct ProcessRun {
  ProcessOutput output;
  /// Set when the program could not start or did not exit with status 0. Texts:
  /// "exec: \"NAME\": executable file not found in $PATH", "exit status N",
  /// "signal: killed" (the signal's name), "chdir DIR: no such file or directory",
  /// "fork/exec PATH: permission denied" (the start failure's system error).
  std::optional<Error> error;
};

/// Runs argv[0] (searched on PATH) with `argv`, waits for it and collects its output. Safe
/// to call from many threads at once: every pipe is close-on-exec, so no child inherits
/// another child's pipe, and the child is always reaped.
ProcessRun runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// A started child whose three standard streams are pipes owned by the caller.
struct ChildProcess {
  pid_t pid = -1;
  int stdinFd = -1;   ///< write end, close-on-exec
  int stdoutFd = -1;  ///< read end, close-on-exec
  int stderrFd = -1;  ///< read end, close-on-exec
};

/// Starts argv[0] (searched on PATH) with three pipes. The caller closes the descriptors
/// and reaps the child with `waitChild`.
Result<ChildProcess> startChild(const std::vector<std::string>& argv);

/// Waits for the child to end (retrying on EINTR); returns the error text convention of
/// `ProcessRun::error`, or nullopt for exit status 0.
std::optional<Error> waitChild(pid_t pid);

}  // namespace zindlebot

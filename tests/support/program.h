#pragma once
/// Running the built zindlebot-mcp program from tests, to its end or line by line.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindlebot::testing {

/// Path of the program under test.
std::string programPath();

/// Extra environment for a child: each pair sets (or, with an empty optional, removes) one
/// variable on top of the test process's own environment.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ProgramRun {
  int status = -1;  ///< exit status, or 128 + signal number; -1 when killed at the time limit
  std::string out;
  std::string err;
};

/// Runs `argv` (argv[0] searched on PATH; use programPath() for our binary) to its end.
/// Standard input gets `input`, or /dev/null without it. A child still running after
/// `limit` is killed and reported with status -1.
ProgramRun run(const std::vector<std::string>& argv, const std::optional<std::string>& input = {},
               const EnvChanges& env = {},
               std::chrono::milliseconds limit = std::chrono::seconds(60));

/// Runs the program under test with `args`.
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::optional<std::string>& input = {}, const EnvChanges& env = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

/// A running child with pipes on its standard streams, for request-and-answer tests.
/// The destructor kills and reaps a child that is still running.
class Session {
 public:
  Session(const std::vector<std::string>& argv, const EnvChanges& env = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Writes `line` and a line feed to the child's standard input.
  bool writeLine(const std::string& line);
  /// Writes raw bytes to the child's standard input.
  bool write(const std::string& bytes);
  /// Closes the child's standard input (end of input for the child).
  void closeInput();
  /// The next line of standard output without its line feed; nullopt at end of output or
  /// after `limit`.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
  /// Waits for the child to end: exit status or 128 + signal, -1 after `limit` (the child
  /// is then killed).
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  /// Everything the child wrote to standard error so far (read without blocking).
  std::string errorOutput();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuffer_;
  std::string errBuffer_;
  int status_ = -1;
  bool reaped_ = false;
};

/// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zindlebot::testing

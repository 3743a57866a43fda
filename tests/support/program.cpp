/*
 * Spawns child processes with posix_spawnp, connecting their standard streams to pipes and giving
 * them the parent's environment with EnvChanges applied. run() drives a child to its end in one
 * poll loop that feeds input and collects both outputs before a deadline. Session keeps the pipes
 * open for request-and-answer exchange, buffering standard output for readLine and standard error
 * for errorOutput. Both paths decode an ended child the same way: exit code, 128 plus signal
 * number, or -1 when killed at the deadline.
 */
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// The test process's own environment, which mergedEnvironment starts from.
extern char** environ;

namespace zindlebot::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps every parent variable whose name no change mentions, then appends the changes that have a
// value. {"TMUX", nullopt} therefore drops TMUX, and {"HOME", "/x"} replaces HOME.
std::vector<std::string> mergedEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& [key, value] : changes) {
      overridden = overridden || key == name;
    }
    if (!overridden) {
      env.push_back(std::move(entry));
    }
  }
  for (const auto& [key, value] : changes) {
    if (value) {
      env.push_back(key + "=" + *value);
    }
  }
  return env;
}

// -1 marks a pipe end that was never created or is already closed.
struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
};

pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& changes, Pipes& pipes,
            bool stdinFromDevNull) {
  // All pipe ends are O_CLOEXEC, so the child keeps only the copies that dup2 puts at 0, 1 and 2.
  // With stdinFromDevNull, pipes.in stays at -1.
  if ((!stdinFromDevNull && pipe2(pipes.in, O_CLOEXEC) != 0) || pipe2(pipes.out, O_CLOEXEC) != 0 ||
      pipe2(pipes.err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFromDevNull) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, pipes.in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, pipes.out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err[1], 2);

  std::vector<std::string> env = mergedEnvironment(changes);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The arguments are copied because posix_spawnp takes non-const char* pointers.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close the child's ends. Without this, reads of stdout and stderr would never
  // reach end of file after the child exits, and the child would never see end of its input.
  for (int fd : {pipes.in[0], pipes.out[1], pipes.err[1]}) {
    if (fd >= 0) close(fd);
  }
  if (rc != 0) {
    throw std::runtime_error(std::string("spawn ") + argv[0] + ": " + std::strerror(rc));
  }
  return pid;
}

// For example, a child killed by SIGKILL (signal 9) gives 137.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads what is available from `fd` into `buffer`; false at end of file or error.
bool drain(int fd, std::string& buffer) {
  char chunk[65536];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) {
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
  // EINTR and EAGAIN count as "try again": the caller keeps the descriptor open and polls once
  // more.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The result is clamped at 0 so poll never gets a negative timeout; 0 means the deadline has
// passed.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string programPath() { return ZINDLEBOT_BINARY; }

ProgramRun run(const std::vector<std::string>& argv, const std::optional<std::string>& input,
               const EnvChanges& env, std::chrono::milliseconds limit) {
  Pipes pipes;
  pid_t pid = spawn(argv, env, pipes, !input.has_value());
  auto deadline = Clock::now() + limit;
  ProgramRun result;
  int inFd = pipes.in[1];
  size_t written = 0;
  // A non-blocking input pipe means a full pipe never stalls the loop while the child is busy
  // writing output it has not yet had read.
  if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
  // Empty input is closed at once, so the child sees end of file immediately.
  if (inFd >= 0 && input->empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = pipes.out[0];
  int errFd = pipes.err[0];
  bool timedOut = false;
  while (outFd >= 0 || errFd >= 0) {
    // poll ignores entries whose descriptor is -1, so closed streams drop out without rebuilding
    // the array.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    int left = remainingMs(deadline);
    if (left == 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 3, left) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0 && !drain(outFd, result.out)) {
      close(outFd);
      outFd = -1;
    }
    if (fds[1].revents != 0 && !drain(errFd, result.err)) {
      close(errFd);
      errFd = -1;
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      ssize_t n = ::write(inFd, input->data() + written, input->size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A write error other than EAGAIN or EINTR ends the feeding, as if all input had been
      // written.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input->size();
      if (written == input->size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  // A child that outlived the limit is killed and then reaped below, so it leaves no zombie; the
  // status reported is -1 whatever it exited with.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = timedOut ? -1 : decodeStatus(status);
  return result;
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::optional<std::string>& input,
                      const EnvChanges& env, std::chrono::milliseconds limit) {
  std::vector<std::string> argv{programPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, input, env, limit);
}

Session::Session(const std::vector<std::string>& argv, const EnvChanges& env) {
  // With SIGPIPE ignored, writing to a child that has exited makes write fail instead of ending
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  Pipes pipes;
  pid_ = spawn(argv, env, pipes, false);
  in_ = pipes.in[1];
  out_ = pipes.out[0];
  err_ = pipes.err[0];
  // Standard error is non-blocking so errorOutput never waits. Standard output stays blocking, but
  // readLine polls before each read.
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

// Closing input first lets a child end on its own. One not yet reaped is then killed and reaped.
Session::~Session() {
  closeInput();
  if (!reaped_) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
  for (int fd : {out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

// Writes again after partial writes and EINTR. Returns false on a write error or when input is
// already closed.
bool Session::write(const std::string& bytes) {
  size_t done = 0;
  while (in_ >= 0 && done < bytes.size()) {
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return in_ >= 0;
}

bool Session::writeLine(const std::string& line) { return write(line + "\n"); }

void Session::closeInput() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
}

// A buffered complete line is returned before anything more is read. Trailing bytes without a line
// feed are never returned: at end of output the result is nullopt.
std::optional<std::string> Session::readLine(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (true) {
    size_t lf = outBuffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = outBuffer_.substr(0, lf);
      outBuffer_.erase(0, lf + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    int left = remainingMs(deadline);
    if (left == 0) return std::nullopt;
    int rc = poll(&fd, 1, left);
    if (rc < 0 && errno != EINTR) return std::nullopt;
    if (rc > 0 && !drain(out_, outBuffer_)) {
      close(out_);
      out_ = -1;
    }
  }
}

// Checks waitpid without blocking every 5 ms until the child ends or the deadline passes. The
// status is cached, so later calls and the destructor see the same result.
int Session::wait(std::chrono::milliseconds limit) {
  if (reaped_) return status_;
  auto deadline = Clock::now() + limit;
  while (true) {
    int status = 0;
    pid_t rc = waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      reaped_ = true;
      status_ = decodeStatus(status);
      return status_;
    }
    // On a waitpid error, reaped_ stays false, so the destructor still kills and waits.
    if (rc < 0 && errno != EINTR) return -1;
    if (remainingMs(deadline) == 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      status_ = -1;
      return status_;
    }
    usleep(5000);
  }
}

// Reads only what is ready now (zero timeout) and adds it to errBuffer_, so each call returns all
// of standard error seen so far.
std::string Session::errorOutput() {
  while (err_ >= 0) {
    pollfd fd{err_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    if (!drain(err_, errBuffer_)) {
      close(err_);
      err_ = -1;
    }
  }
  return errBuffer_;
}

// Uses TMPDIR unless it is unset or empty. mkdtemp replaces the XXXXXX, and canonical() resolves
// symlinks so path() gives the directory's resolved absolute form.
TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zindlebot-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored because a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zindlebot::testing

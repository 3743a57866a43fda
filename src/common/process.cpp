#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/text.h"

extern char** environ;

namespace zindlebot {

namespace {

// System texts the way Go prints them: "no such file or directory", "killed". A leading
// capital is lowered only when a lower-case letter follows, so "CPU time limit exceeded"
// and "I/O possible" keep theirs.
std::string lowerFirst(const char* text) {
  std::string s(text);
  if (s.size() >= 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'a' && s[1] <= 'z') {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

std::string errnoText(int err) {
  const char* text = strerrordesc_np(err);
  return text != nullptr ? lowerFirst(text) : "errno " + std::to_string(err);
}

Error systemError(std::string_view context, int err) {
  return Error(std::string(context) + ": " + errnoText(err));
}

/// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Moves a descriptor that landed on 0, 1 or 2 (possible when the process closed one of its
// standard streams) above them, so the child's dup2 actions cannot overwrite each other.
int aboveStandardStreams(int fd) {
  if (fd > STDERR_FILENO) {
    return fd;
  }
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

// Both ends are close-on-exec, so a child started by another thread never inherits them
// and EOF arrives as soon as the child it was meant for is done.
Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return fail(systemError("pipe", errno));
  }
  Pipe p;
  p.read.reset(aboveStandardStreams(fds[0]));
  p.write.reset(aboveStandardStreams(fds[1]));
  if (!p.read.open() || !p.write.open()) {
    return fail(systemError("pipe", errno));
  }
  return p;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::eaccess(path.c_str(), X_OK) == 0;
}

// PATH search for a name without a slash. A match relative to the working directory
// (through an empty or relative PATH element) is an error rather than a program to run,
// so one planted in whatever directory we run in never stands in for `git` or `tmux`.
Result<std::string> searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  for (size_t start = 0; !dirs.empty() && start <= dirs.size();) {
    size_t colon = std::min(dirs.find(':', start), dirs.size());
    std::string dir(dirs.substr(start, colon - start));
    start = colon + 1;
    if (dir.empty()) {
      dir = ".";  // an empty element means the working directory
    }
    std::string candidate = dir;
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (!isExecutableFile(candidate)) {
      continue;
    }
    if (dir.front() != '/') {
      return fail("exec: " + quote(name) +
                  ": cannot run executable found relative to current directory");
    }
    return candidate;
  }
  return fail("exec: " + quote(name) + ": executable file not found in $PATH");
}

/// What the child's standard streams are connected to; -1 means /dev/null.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

void connectStream(posix_spawn_file_actions_t* actions, int fd, int target, int nullFlags) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", nullFlags, 0);
  }
}

Result<pid_t> spawn(const std::vector<std::string>& argv, const ChildStreams& streams,
                    const std::string& dir) {
  if (argv.empty() || argv[0].empty()) {
    return fail("exec: no command");
  }
  std::string program = argv[0];
  if (program.find('/') == std::string::npos) {
    auto found = searchPath(program);
    if (!found) {
      return fail(found.error());
    }
    program = *found;
  }
  if (!dir.empty()) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
      return fail(systemError("chdir " + dir, errno));
    }
  }
  std::vector<char*> args;
  for (const auto& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      return fail(systemError("fork/exec " + program, EINVAL));
    }
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  connectStream(&actions, streams.in, STDIN_FILENO, O_RDONLY);
  connectStream(&actions, streams.out, STDOUT_FILENO, O_WRONLY);
  connectStream(&actions, streams.err, STDERR_FILENO, O_WRONLY);
  if (!dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  // Descriptors that other code opened without close-on-exec stay out of the child too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // The child starts with no blocked signals and the default SIGPIPE action, whatever this
  // thread's mask or the process's dispositions are.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return fail(systemError("fork/exec " + program, rc));
  }
  return pid;
}

// Blocks SIGPIPE in this thread while we write a child's standard input, so a child that
// exits without reading gives us EPIPE instead of killing the process. A SIGPIPE raised by
// our own writes is consumed before the mask is restored.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &oldMask_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{};
      sigtimedwait(&pipeSet_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipeSet_;
  sigset_t oldMask_;
  bool wasPending_ = false;
};

/// Feeds `input` to the child and drains its output pipes until both reach EOF.
class Exchange {
 public:
  Exchange(Fd in, std::string_view input, Fd out, std::string* outSink, Fd err,
           std::string* errSink)
      : input_(input) {
    if (input_.empty()) {
      in.reset();  // nothing to write: the child sees EOF at once
    } else {
      fds_[kInput] = std::move(in);
    }
    fds_[kOutput] = std::move(out);
    fds_[kError] = std::move(err);
    sinks_[kOutput] = outSink;
    sinks_[kError] = errSink;
  }

  Status run() {
    if (fds_[kInput].open() && ::fcntl(fds_[kInput].get(), F_SETFL, O_NONBLOCK) != 0) {
      return fail(systemError("write stdin", errno));
    }
    for (;;) {
      pollfd polled[kSlots];
      int slotOf[kSlots];
      nfds_t count = 0;
      for (int slot = 0; slot < kSlots; ++slot) {
        if (fds_[slot].open()) {
          polled[count] = {fds_[slot].get(), static_cast<short>(slot == kInput ? POLLOUT : POLLIN),
                           0};
          slotOf[count++] = slot;
        }
      }
      if (count == 0) {
        return {};
      }
      if (::poll(polled, count, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return fail(systemError("poll", errno));
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (polled[i].revents == 0) {
          continue;
        }
        Status step = slotOf[i] == kInput ? writeInput() : readOutput(slotOf[i]);
        if (!step) {
          return step;
        }
      }
    }
  }

 private:
  static constexpr int kInput = 0;
  static constexpr int kOutput = 1;
  static constexpr int kError = 2;
  static constexpr int kSlots = 3;

  Status writeInput() {
    Fd& fd = fds_[kInput];
    ssize_t n = ::write(fd.get(), input_.data(), input_.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        return {};
      }
      if (errno == EPIPE) {
        // The child stopped reading; what it did not take is its own business.
        fd.reset();
        return {};
      }
      return fail(systemError("write stdin", errno));
    }
    input_.remove_prefix(static_cast<size_t>(n));
    if (input_.empty()) {
      fd.reset();  // EOF for the child
    }
    return {};
  }

  Status readOutput(int slot) {
    char buffer[65536];
    ssize_t n = ::read(fds_[slot].get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        return {};
      }
      return fail(systemError("read output", errno));
    }
    if (n == 0) {
      fds_[slot].reset();
      return {};
    }
    sinks_[slot]->append(buffer, static_cast<size_t>(n));
    return {};
  }

  std::string_view input_;
  Fd fds_[kSlots];
  std::string* sinks_[kSlots] = {};
};

}  // namespace

std::optional<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return isExecutableFile(name) ? std::optional(name) : std::nullopt;
  }
  auto found = searchPath(name);
  if (!found) {
    return std::nullopt;
  }
  return *found;
}

ProcessRun runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessRun run;
  Pipe in;
  Pipe out;
  Pipe err;
  auto make = [&run](Pipe& p) {
    auto made = makePipe();
    if (!made) {
      run.error = made.error();
      return false;
    }
    p = std::move(*made);
    return true;
  };
  if ((options.input && !make(in)) || !make(out) ||
      (options.stderrMode == StderrMode::Capture && !make(err))) {
    return run;
  }

  ChildStreams streams{in.read.get(), out.write.get(), err.write.get()};
  if (options.stderrMode == StderrMode::MergeIntoStdout) {
    streams.err = out.write.get();
  }
  auto pid = spawn(argv, streams, options.dir);
  if (!pid) {
    run.error = pid.error();
    return run;
  }
  // Our copies of the child's ends must go, or EOF never arrives.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  Status exchanged;
  {
    std::optional<SigpipeBlock> block;
    if (options.input) {
      block.emplace();
    }
    std::string_view input = options.input ? std::string_view(*options.input) : "";
    exchanged = Exchange(std::move(in.write), input, std::move(out.read), &run.output.out,
                         std::move(err.read), &run.output.err)
                    .run();
  }
  if (!exchanged) {
    ::kill(*pid, SIGKILL);
    waitChild(*pid);
    run.error = exchanged.error();
    return run;
  }
  run.error = waitChild(*pid);
  return run;
}

Result<ChildProcess> startChild(const std::vector<std::string>& argv) {
  Pipe pipes[3];
  for (Pipe& p : pipes) {
    auto made = makePipe();
    if (!made) {
      return fail(made.error());
    }
    p = std::move(*made);
  }
  auto pid = spawn(argv, {pipes[0].read.get(), pipes[1].write.get(), pipes[2].write.get()}, "");
  if (!pid) {
    return fail(pid.error());
  }
  ChildProcess child;
  child.pid = *pid;
  child.stdinFd = pipes[0].write.release();
  child.stdoutFd = pipes[1].read.release();
  child.stderrFd = pipes[2].read.release();
  return child;
}

std::optional<Error> waitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return systemError("wait", errno);
    }
  }
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) {
      return std::nullopt;
    }
    return Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = sigdescr_np(sig);
    std::string text = "signal: ";
    text += name != nullptr ? lowerFirst(name) : "signal " + std::to_string(sig);
    if (WCOREDUMP(status)) {
      text += " (core dumped)";
    }
    return Error(text);
  }
  return Error("wait: unexpected status " + std::to_string(status));
}

}  // namespace zindlebot

/*
 * Tests the process helpers against real programs on the host: PATH lookup in a
 * temporary-directory fixture, start-failure and exit texts, standard error routing, argument and
 * input passing, large transfers, the child's signal state, and the descriptor and child
 * bookkeeping of runProcess, startChild and waitChild. Descriptor leaks are found by listing
 * /proc/self/fd before and after. Children left behind are found by a final waitpid that must
 * report ECHILD. PATH and the working directory are process-wide, so the fixture restores both in
 * TearDown. The concurrency test runs both entry points from many threads at once, and each run
 * must get back its own payload.
 */
#include "common/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"

namespace zindlebot {
namespace {

namespace fs = std::filesystem;

// Returns the entry names of a /proc fd directory, one per open descriptor. Names rather than a
// count let a test compare the exact set a child holds, such as {"0", "1", "2"}.
std::set<std::string> openFds(const std::string& procDir) {
  std::set<std::string> fds;
  for (const auto& entry : fs::directory_iterator(procDir)) {
    fds.insert(entry.path().filename());
  }
  return fds;
}

// The count includes every descriptor the test process already had, so only the difference between
// two calls is checked.
size_t countOwnFds() {
  // The directory iterator's own descriptor is counted both times, so it cancels out.
  return openFds("/proc/self/fd").size();
}

// Reads until end of file, retrying reads interrupted by a signal; any other error ends the loop
// like end of file and returns what was read so far. On a child's output pipe, end of file arrives
// only once every holder of the write end has closed it.
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return out;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

std::string errorText(const std::optional<Error>& error) {
  return error ? error->text() : "<none>";
}

/// A temporary directory holding an executable, a plain file and a directory, with PATH
/// and the working directory restored afterwards.
class ProcessPathTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array, not a string
  // literal. The three entries cover the lookPath cases: an executable script, a regular file
  // without execute bits, and a directory whose execute bits are set.
  void SetUp() override {
    char pattern[] = "/tmp/process_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/tool") << "#!/bin/sh\necho tool ran\n";
    fs::permissions(dir_ + "/tool", fs::perms(0755));
    std::ofstream(dir_ + "/plain") << "not a program\n";
    fs::permissions(dir_ + "/plain", fs::perms(0644));
    fs::create_directory(dir_ + "/subdir");
    fs::permissions(dir_ + "/subdir", fs::perms(0755));
    const char* path = std::getenv("PATH");
    // A missing PATH is saved as empty, so TearDown then sets PATH to the empty string rather than
    // unsetting it.
    savedPath_ = path != nullptr ? path : "";
    savedCwd_ = fs::current_path();
  }
  // Returns to the saved working directory before removing dir_, because some tests chdir into it.
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    fs::current_path(savedCwd_);
    fs::remove_all(dir_);
  }
  static void setPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  std::string dir_;
  std::string savedPath_;
  fs::path savedCwd_;
};

// A trailing slash in a PATH element still yields a single-slash result, and a nonexistent element
// before dir_ is skipped.
TEST_F(ProcessPathTest, LookPathSearchesExecutableRegularFiles) {
  struct Case {
    std::string path;
    std::string name;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {dir_, "tool", dir_ + "/tool"},
      {dir_ + "/", "tool", dir_ + "/tool"},
      {"/nonexistent:" + dir_, "tool", dir_ + "/tool"},
      {dir_, "plain", std::nullopt},   // not executable
      {dir_, "subdir", std::nullopt},  // a directory, though its x bit is set
      {dir_, "missing", std::nullopt},
      {dir_, "", std::nullopt},
      {"", "sh", std::nullopt},                          // an empty PATH searches nowhere
      {"/nonexistent", dir_ + "/tool", dir_ + "/tool"},  // a slash bypasses PATH
      {"/nonexistent", dir_ + "/plain", std::nullopt},
      {"/nonexistent", dir_ + "/subdir", std::nullopt},
  };
  for (const auto& c : cases) {
    setPath(c.path);
    EXPECT_EQ(lookPath(c.name), c.expected) << "PATH=" << c.path << " name=" << c.name;
  }
}

// Each PATH leads the search to the working directory, which is dir_. The route is an empty
// element (":", ":/nonexistent", "/nonexistent:") or a relative one (".", "subdir/.."), and ":" +
// dir_ meets the empty element before the absolute match. lookPath refuses each one, and
// runProcess reports the refusal with its own text rather than as not found.
TEST_F(ProcessPathTest, ProgramsRelativeToTheWorkingDirectoryAreRefused) {
  fs::current_path(dir_);
  for (const std::string& path : std::vector<std::string>{
           ":", ":/nonexistent", "/nonexistent:", ".", "subdir/..", ":" + dir_}) {
    setPath(path);
    EXPECT_EQ(lookPath("tool"), std::nullopt) << "PATH=" << path;
    ProcessRun run = runProcess({"tool"});
    EXPECT_EQ(errorText(run.error),
              "exec: \"tool\": cannot run executable found relative to current directory")
        << "PATH=" << path;
  }
  // Named with a slash, it is the caller's explicit choice.
  ProcessRun run = runProcess({"./tool"});
  EXPECT_EQ(errorText(run.error), "<none>");
  EXPECT_EQ(run.output.out, "tool ran\n");
}

// Compares against fs::canonical(dir_) because pwd may print the path with symbolic links
// resolved. A missing directory must give the chdir error text.
TEST_F(ProcessPathTest, RunsInTheGivenDirectory) {
  ProcessOptions options;
  options.dir = dir_;
  ProcessRun run = runProcess({"pwd"}, options);
  EXPECT_EQ(errorText(run.error), "<none>");
  EXPECT_EQ(run.output.out, fs::canonical(dir_).string() + "\n");

  options.dir = dir_ + "/missing";
  run = runProcess({"pwd"}, options);
  EXPECT_EQ(errorText(run.error), "chdir " + dir_ + "/missing: no such file or directory");
}

// Every start failure must leave out empty. An empty argv and an empty name give the same text. A
// tab in the name is shown escaped inside the quotes. A slash path that cannot be executed reports
// the system error after "fork/exec". An argument with an embedded NUL cannot pass as a C string
// and reports an invalid argument under echo's resolved path.
TEST(RunProcess, StartFailures) {
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  };
  const Case cases[] = {
      {{}, "exec: no command"},
      {{""}, "exec: no command"},
      {{"zindlebot-no-such-program", "x"},
       "exec: \"zindlebot-no-such-program\": executable file not found in $PATH"},
      {{"no\tsuch"}, "exec: \"no\\tsuch\": executable file not found in $PATH"},
      {{"/nonexistent/program"}, "fork/exec /nonexistent/program: no such file or directory"},
      {{"/tmp"}, "fork/exec /tmp: permission denied"},
      {{"echo", std::string("a\0b", 3)}, "fork/exec " + *lookPath("echo") + ": invalid argument"},
  };
  for (const auto& c : cases) {
    ProcessRun run = runProcess(c.argv);
    EXPECT_EQ(errorText(run.error), c.error);
    EXPECT_EQ(run.output.out, "");
  }
}

// Each script exits or kills its own shell ($$), so the status or signal comes straight from sh.
// The text is the signal's description, e.g. SIGKILL gives "signal: killed".
TEST(RunProcess, ExitStatusAndSignalTexts) {
  struct Case {
    std::string script;
    std::string error;
  };
  // "ulimit -c 0" keeps the texts free of " (core dumped)".
  const Case cases[] = {
      {"exit 0", "<none>"},
      {"exit 1", "exit status 1"},
      {"exit 255", "exit status 255"},
      {"ulimit -c 0; kill -KILL $$", "signal: killed"},
      {"ulimit -c 0; kill -TERM $$", "signal: terminated"},
      {"ulimit -c 0; kill -INT $$", "signal: interrupt"},
      {"ulimit -c 0; kill -HUP $$", "signal: hangup"},
      {"ulimit -c 0; kill -SEGV $$", "signal: segmentation fault"},
      {"ulimit -c 0; kill -ABRT $$", "signal: aborted"},
      {"ulimit -c 0; kill -PIPE $$", "signal: broken pipe"},
      {"ulimit -c 0; kill -XCPU $$", "signal: CPU time limit exceeded"},
      {"ulimit -c 0; kill -USR1 $$", "signal: user defined signal 1"},
  };
  for (const auto& c : cases) {
    ProcessRun run = runProcess({"sh", "-c", c.script});
    EXPECT_EQ(errorText(run.error), c.error) << c.script;
  }
}

TEST(RunProcess, OutputStreamsByMode) {
  // The script alternates streams, so only a single shared pipe gives 1, 2, 3, 4 in the merged
  // case. Discard must leave err empty, and Capture must split the lines between out and err.
  const std::string script = "echo 1; echo 2 >&2; echo 3; echo 4 >&2";
  struct Case {
    StderrMode mode;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {StderrMode::Discard, "1\n3\n", ""},
      {StderrMode::Capture, "1\n3\n", "2\n4\n"},
      {StderrMode::MergeIntoStdout, "1\n2\n3\n4\n", ""},
  };
  for (const auto& c : cases) {
    ProcessOptions options;
    options.stderrMode = c.mode;
    ProcessRun run = runProcess({"sh", "-c", script}, options);
    EXPECT_EQ(errorText(run.error), "<none>");
    EXPECT_EQ(run.output.out, c.out);
    EXPECT_EQ(run.output.err, c.err);
  }
  // Output is kept when the program fails.
  ProcessOptions merged;
  merged.stderrMode = StderrMode::MergeIntoStdout;
  ProcessRun run = runProcess({"sh", "-c", "echo fatal: no >&2; exit 128"}, merged);
  EXPECT_EQ(errorText(run.error), "exit status 128");
  EXPECT_EQ(run.output.out, "fatal: no\n");
}

// printf repeats its format for each argument, so every argument appears bracketed. $HOME, quotes,
// *, ; and the empty string arrive literally because no shell parses argv.
TEST(RunProcess, ArgumentsArriveUnchanged) {
  ProcessRun run =
      runProcess({"printf", "[%s]", "a b", "$HOME", "", "\"q\"", "'s'", "*", "x;y", "\n"});
  EXPECT_EQ(errorText(run.error), "<none>");
  EXPECT_EQ(run.output.out, "[a b][$HOME][][\"q\"]['s'][*][x;y][\n]");
}

TEST(RunProcess, StandardInput) {
  // Without input the child reads /dev/null, never our own standard input.
  ProcessRun run = runProcess({"readlink", "/proc/self/fd/0"});
  EXPECT_EQ(run.output.out, "/dev/null\n");

  // An empty input differs from no input: cat reads an empty stream, exits without error and
  // prints nothing.
  ProcessOptions empty;
  empty.input = "";
  run = runProcess({"cat"}, empty);
  EXPECT_EQ(errorText(run.error), "<none>");
  EXPECT_EQ(run.output.out, "");

  ProcessOptions exact;
  // The explicit length 44 keeps the embedded NUL and everything after it; the const char*
  // constructor would stop at the NUL.
  exact.input = std::string("secret with blanks \n\0 and no final line feed", 44);
  run = runProcess({"cat"}, exact);
  EXPECT_EQ(run.output.out, *exact.input);
}

TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
  // 4 << 20 is 4 MiB, far beyond a usual pipe buffer. Writing all input before reading, or the
  // reverse, would block both sides. The repeating a to z pattern makes a reordered or truncated
  // copy fail the comparison.
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>('a' + i % 26);
  }
  ProcessOptions options;
  options.input = big;
  ProcessRun run = runProcess({"cat"}, options);
  EXPECT_EQ(errorText(run.error), "<none>");
  // Comparing with == inside EXPECT_TRUE avoids printing two 4 MiB strings on failure; only the
  // size is printed.
  EXPECT_TRUE(run.output.out == big) << run.output.out.size();

  // A child that writes a lot and never reads its input: we must keep draining its output
  // while our input is still pending, and its exit must not kill us with SIGPIPE.
  run = runProcess({"sh", "-c", "head -c 3000000 /dev/zero"}, options);
  EXPECT_EQ(errorText(run.error), "<none>");
  EXPECT_EQ(run.output.out.size(), 3000000u);

  // true exits without reading any of its 4 MiB input, so most of it can never be delivered; the
  // run must still report success.
  run = runProcess({"true"}, options);
  EXPECT_EQ(errorText(run.error), "<none>");

  // After all three runs, the calling thread must have SIGPIPE neither blocked nor pending.
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// Blocks SIGUSR1 and ignores SIGPIPE in this thread around the run, then reads the child's own
// status file. The child must start with an empty blocked mask and with SIGPIPE not ignored. The
// parent's settings are restored before any ASSERT, so a failure cannot carry them into later
// tests.
TEST(RunProcess, ChildStartsWithCleanSignalState) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &usr1, &old);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  sigaction(SIGPIPE, &ignore, &oldPipe);

  ProcessRun run = runProcess({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});

  sigaction(SIGPIPE, &oldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_EQ(errorText(run.error), "<none>");
  EXPECT_NE(run.output.out.find("SigBlk:\t0000000000000000\n"), std::string::npos)
      << run.output.out;
  // SIGPIPE is bit 12 of the ignored mask: the last hex digit group "1000" must be clear.
  auto ign = run.output.out.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos);
  // The mask is the 16 hex digits after the 8-character "SigIgn:\t" prefix; signal n is bit n-1.
  unsigned long long mask = std::stoull(run.output.out.substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << run.output.out;
}

TEST(StartChild, PipesRoundTripAndOnlyStandardStreamsInherited) {
  // A descriptor somebody opened without close-on-exec must not reach the child either.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  auto child = startChild({"cat"});
  ::close(leaky);
  ASSERT_TRUE(child.has_value()) << child.error().text();

  for (int fd : {child->stdinFd, child->stdoutFd, child->stderrFd}) {
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }

  // Once a line has come back, cat is past its start-up (which may briefly open locale
  // files) and waits for input: its descriptor table is then only what it inherited.
  EXPECT_TRUE(writeAll(child->stdinFd, "line one\n"));
  std::string echoed;
  char c;
  while (echoed.size() < 9 && ::read(child->stdoutFd, &c, 1) == 1) echoed.push_back(c);
  EXPECT_EQ(echoed, "line one\n");
  EXPECT_EQ(openFds("/proc/" + std::to_string(child->pid) + "/fd"),
            (std::set<std::string>{"0", "1", "2"}));

  EXPECT_TRUE(writeAll(child->stdinFd, "line two\n"));
  ::close(child->stdinFd);
  EXPECT_EQ(readAll(child->stdoutFd), "line two\n");
  EXPECT_EQ(readAll(child->stderrFd), "");
  ::close(child->stdoutFd);
  ::close(child->stderrFd);
  EXPECT_EQ(errorText(waitChild(child->pid)), "<none>");
}

// A child killed while blocked in sleep must be reported as a signal, and its stdout must give end
// of file once it is dead. The second half checks that a failed start leaves the descriptor count
// unchanged.
TEST(StartChild, KilledChildAndStartFailure) {
  auto child = startChild({"sleep", "60"});
  ASSERT_TRUE(child.has_value()) << child.error().text();
  ::close(child->stdinFd);
  ::kill(child->pid, SIGKILL);
  EXPECT_EQ(errorText(waitChild(child->pid)), "signal: killed");
  EXPECT_EQ(readAll(child->stdoutFd), "");
  ::close(child->stdoutFd);
  ::close(child->stderrFd);

  size_t before = countOwnFds();
  auto missing = startChild({"zindlebot-no-such-program"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(),
            "exec: \"zindlebot-no-such-program\": executable file not found in $PATH");
  EXPECT_EQ(countOwnFds(), before);
}

// Many threads spawning at once: each child must see EOF on its input and give EOF on its
// output even while other threads hold pipes of their own children, and every run must
// get back exactly its own data.
TEST(RunProcess, ConcurrentRunsFromManyThreads) {
  size_t fdsBefore = countOwnFds();
  constexpr int kThreads = 16;
  constexpr int kRounds = 8;
  // Each thread writes only its own failure slot, so no lock is needed, and it stops its rounds
  // after the first failure.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::string& failure = failures[t];
      for (int round = 0; round < kRounds && failure.empty(); ++round) {
        std::string tag = "thread " + std::to_string(t) + " round " + std::to_string(round);
        std::string payload;
        // A payload of at least 200000 bytes, made of the tag, is larger than a usual pipe buffer
        // and shows whether data came from another thread's run.
        while (payload.size() < 200000) {
          payload += tag + "\n";
        }
        // Even threads use runProcess and odd threads use startChild, so both paths run at the
        // same time.
        if (t % 2 == 0) {
          ProcessOptions options;
          options.input = payload;
          ProcessRun run = runProcess({"cat"}, options);
          if (run.error || run.output.out != payload) {
            failure = tag + ": cat gave " + std::to_string(run.output.out.size()) + " bytes, " +
                      errorText(run.error);
          }
          ProcessOptions merged;
          merged.stderrMode = StderrMode::MergeIntoStdout;
          // The tag is passed to sh -c as $0. The run must report exit status 7 together with both
          // merged lines.
          run = runProcess({"sh", "-c", "echo \"$0\"; echo \"$0\" >&2; exit 7", tag}, merged);
          if (errorText(run.error) != "exit status 7" ||
              run.output.out != tag + "\n" + tag + "\n") {
            failure = tag + ": sh gave " + run.output.out + ", " + errorText(run.error);
          }
        } else {
          auto child = startChild({"cat"});
          if (!child) {
            failure = tag + ": " + child.error().text();
            break;
          }
          // cat echoes as it reads; a writer thread keeps the pipes from filling up.
          std::thread writer([&] {
            writeAll(child->stdinFd, payload);
            ::close(child->stdinFd);
          });
          // End of file here needs the writer to have closed stdin and cat to have exited. It also
          // needs no other thread's child to have inherited this pipe's write end.
          std::string echoed = readAll(child->stdoutFd);
          writer.join();
          readAll(child->stderrFd);
          ::close(child->stdoutFd);
          ::close(child->stderrFd);
          auto waited = waitChild(child->pid);
          if (waited || echoed != payload) {
            failure = tag + ": child echoed " + std::to_string(echoed.size()) + " bytes, " +
                      errorText(waited);
          }
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const auto& failure : failures) {
    EXPECT_EQ(failure, "");
  }
  // After all threads join, the descriptor count must match the start, so no run leaked a pipe
  // under contention.
  EXPECT_EQ(countOwnFds(), fdsBefore);
}

// Success, a non-zero exit, not found, exec failure and chdir failure all run with input and
// captured standard error, and none may leave a descriptor or an unreaped child.
TEST(RunProcess, LeavesNoDescriptorsAndNoChildrenBehind) {
  size_t before = countOwnFds();
  ProcessOptions options;
  options.input = "x";
  options.stderrMode = StderrMode::Capture;
  runProcess({"cat"}, options);
  runProcess({"sh", "-c", "exit 3"}, options);
  runProcess({"zindlebot-no-such-program"}, options);
  runProcess({"/nonexistent/program"}, options);
  options.dir = "/nonexistent";
  runProcess({"cat"}, options);
  EXPECT_EQ(countOwnFds(), before);
  // Every child has been reaped: no zombie and no running child is left.
  errno = 0;
  // waitpid(-1, WNOHANG) fails with ECHILD only when there are no children at all; a zombie would
  // be returned and a running child would give 0.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace zindlebot

#include "app/prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace zindlebot::app {
namespace {

// Signals that would otherwise leave the terminal without echo: the ones that end the
// process and the ones that stop it (which give the shell back its terminal).
constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                   SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

// Shared with the signal handler, which can reach nothing else.
termios savedTerminal;
termios hiddenTerminal;
struct sigaction previousActions[kSignalCount];

void installHandler(int signal);

void onSignal(int signal) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  // Act on the signal as if we had never caught it: end or stop the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Only an invalid signal number makes raise fail, and this one was just delivered.
  (void)raise(signal);
  // Still here: a stop signal and now continued. Back to reading without echo.
  installHandler(signal);
  tcsetattr(STDIN_FILENO, TCSANOW, &hiddenTerminal);
  errno = savedErrno;
}

void installHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  // With SIGTTOU among the blocked signals the handler may set the terminal even from a
  // background process group.
  sigemptyset(&action.sa_mask);
  for (int handled : kHandledSignals) sigaddset(&action.sa_mask, handled);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Turns echo off for its lifetime (the line feed still shows, so the cursor moves on) and
// catches the signals above meanwhile; signals the process ignores stay ignored.
class HiddenInput {
 public:
  HiddenInput() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    hiddenTerminal = savedTerminal;
    hiddenTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    hiddenTerminal.c_lflag |= ECHONL;
    for (int i = 0; i < kSignalCount; ++i) {
      sigaction(kHandledSignals[i], nullptr, &previousActions[i]);
      if (previousActions[i].sa_handler != SIG_IGN) installHandler(kHandledSignals[i]);
    }
    active_ = true;
    tcsetattr(STDIN_FILENO, TCSANOW, &hiddenTerminal);
  }

  ~HiddenInput() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    for (int i = 0; i < kSignalCount; ++i) {
      sigaction(kHandledSignals[i], &previousActions[i], nullptr);
    }
  }

  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  bool active_ = false;
};

void writeLabel(std::string_view label) {
  while (!label.empty()) {
    ssize_t n = ::write(STDERR_FILENO, label.data(), label.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a prompt nobody can see does not stop the reading
    label.remove_prefix(static_cast<size_t>(n));
  }
}

// One byte at a time: a buffered read could swallow the lines meant for later prompts.
Result<std::string> readLine() {
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("read standard input: ") + std::strerror(errno));
    if (n == 0) return fail("EOF");
    line.push_back(c);
    if (c == '\n') return line;
  }
}

}  // namespace

Result<std::string> prompt(std::string_view label) {
  writeLabel(label);
  Result<std::string> line;
  if (isatty(STDIN_FILENO)) {
    HiddenInput hidden;
    line = readLine();
  } else {
    line = readLine();
  }
  if (!line) return line;
  return std::string(trimSpace(*line));
}

}  // namespace zindlebot::app

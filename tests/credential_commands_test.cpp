// The credential commands setup, xiaozhi-store-url and linear-store-api-key, run as a user
// would, against a private Secret Service. Piped input and a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "gtest/gtest.h"
#include "support/program.h"
#include "support/secret_service.h"

// Lets TerminalRun copy this process's environment into the one it builds for posix_spawn.
extern char** environ;

namespace zindlebot::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Prompts go to standard error even when input is piped; the Stored and Already messages go to
// standard output.
constexpr char kURLPrompt[] = "Paste XiaoZhi MCP WebSocket URL: ";
constexpr char kKeyPrompt[] = "Paste Linear API key: ";
constexpr char kURLStored[] =
    "Stored XiaoZhi MCP URL in Secret Service as service=zindlebot-mcp account=xiaozhi-mcp-url\n";
constexpr char kKeyStored[] =
    "Stored Linear API key in Secret Service as service=zindlebot-mcp account=linear-api-key\n";
constexpr char kURLAlready[] = "XiaoZhi MCP URL is already stored in Secret Service.\n";
constexpr char kKeyAlready[] = "Linear API key is already stored in Secret Service.\n";

class CredentialCommands : public ::testing::Test {
 protected:
  // A failed start ends the test here; env_ then holds the variables that point both the program
  // and secret-tool at this private Secret Service.
  void SetUp() override {
    Status started = secrets_.start();
    ASSERT_TRUE(started) << started.error().text();
    env_ = secrets_.environment();
  }

  ProgramRun zindlebot(const std::vector<std::string>& args,
                       const std::optional<std::string>& input = {}) {
    return runProgram(args, input, env_);
  }

  // The entry's value exactly as secret-tool hands it back, or nullopt when there is none.
  std::optional<std::string> stored(const std::string& account) {
    ProgramRun lookup =
        run({"secret-tool", "lookup", "service", "zindlebot-mcp", "account", account}, {}, env_);
    if (lookup.status != 0) return std::nullopt;
    return lookup.out;
  }

  // The value goes in on standard input. A failed ASSERT here only leaves this helper, and the
  // calling test goes on.
  void store(const std::string& account, const std::string& value) {
    ProgramRun done = run({"secret-tool", "store", "--label", "preset", "service", "zindlebot-mcp",
                           "account", account},
                          value, env_);
    ASSERT_EQ(done.status, 0) << done.err;
  }

  SecretService secrets_;
  EnvChanges env_;
};

TEST_F(CredentialCommands, FlagValuesAreStoredTrimmed) {
  // Leading and trailing spaces, tabs and line feeds are removed from flag values; the second call
  // shows that a single-dash flag with "=" is accepted too.
  ProgramRun url =
      zindlebot({"xiaozhi-store-url", "--url", "  wss://api.example/mcp?token=t0k \n"});
  EXPECT_EQ(url.status, 0) << url.err;
  EXPECT_EQ(url.out, kURLStored);
  EXPECT_EQ(url.err, "");
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://api.example/mcp?token=t0k");

  ProgramRun key = zindlebot({"linear-store-api-key", "-key=\tlin_api_flag  "});
  EXPECT_EQ(key.status, 0) << key.err;
  EXPECT_EQ(key.out, kKeyStored);
  EXPECT_EQ(key.err, "");
  EXPECT_EQ(stored("linear-api-key"), "lin_api_flag");
}

struct PipedCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
  std::string account;
  // nullopt means no entry exists after the run, so nothing was stored.
  std::optional<std::string> value;  ///< what the entry holds afterwards
};

TEST_F(CredentialCommands, OneLineFromStandardInput) {
  // A line counts only when it ends in a line feed; otherwise the status is 1 with "EOF". A
  // trailing carriage return is trimmed with the spaces, and the content is never checked as a
  // URL. A blank flag value falls back to the prompt, and a whitespace-only line is reported as
  // empty.
  const std::vector<PipedCase> cases = {
      {"url with final line feed",
       {"xiaozhi-store-url"},
       " wss://x.example/mcp?token=abc \r\n",
       0,
       kURLStored,
       kURLPrompt,
       "xiaozhi-mcp-url",
       "wss://x.example/mcp?token=abc"},
      {"url of any form",
       {"xiaozhi-store-url"},
       "not a url at all\n",
       0,
       kURLStored,
       kURLPrompt,
       "xiaozhi-mcp-url",
       "not a url at all"},
      {"blank flag prompts",
       {"xiaozhi-store-url", "--url", "   "},
       "wss://y\n",
       0,
       kURLStored,
       kURLPrompt,
       "xiaozhi-mcp-url",
       "wss://y"},
      {"url without final line feed",
       {"xiaozhi-store-url"},
       "wss://x.example/mcp?token=abc",
       1,
       "",
       std::string(kURLPrompt) + "EOF\n",
       "xiaozhi-mcp-url",
       std::nullopt},
      {"no input at all",
       {"xiaozhi-store-url"},
       "",
       1,
       "",
       std::string(kURLPrompt) + "EOF\n",
       "xiaozhi-mcp-url",
       std::nullopt},
      {"empty url line",
       {"xiaozhi-store-url"},
       "\n",
       1,
       "",
       std::string(kURLPrompt) + "XiaoZhi MCP URL is empty\n",
       "xiaozhi-mcp-url",
       std::nullopt},
      {"key with final line feed",
       {"linear-store-api-key"},
       "  lin_api_piped\n",
       0,
       kKeyStored,
       kKeyPrompt,
       "linear-api-key",
       "lin_api_piped"},
      {"key without final line feed",
       {"linear-store-api-key"},
       "lin_api_piped",
       1,
       "",
       std::string(kKeyPrompt) + "EOF\n",
       "linear-api-key",
       std::nullopt},
      {"blank key line",
       {"linear-store-api-key"},
       " \t \n",
       1,
       "",
       std::string(kKeyPrompt) + "Linear API key is empty\n",
       "linear-api-key",
       std::nullopt},
  };
  for (const PipedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing every entry of the service first makes each case start with nothing stored, so an
    // earlier case cannot supply the expected value.
    run({"secret-tool", "clear", "service", "zindlebot-mcp"}, {}, env_);
    ProgramRun done = zindlebot(c.args, c.input);
    EXPECT_EQ(done.status, c.status);
    EXPECT_EQ(done.out, c.out);
    EXPECT_EQ(done.err, c.err);
    EXPECT_EQ(stored(c.account), c.value);
  }
}

TEST_F(CredentialCommands, InputAfterTheLineIsLeftForWhoeverReadsNext) {
  // The program and `cat` share one standard input, as in a shell script.
  ProgramRun done = run({"sh", "-c", "\"$0\" linear-store-api-key && cat", programPath()},
                        "lin_api_first\nleft for cat\n", env_);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kKeyStored) + "left for cat\n");
  EXPECT_EQ(stored("linear-api-key"), "lin_api_first");
}

TEST_F(CredentialCommands, SetupWithBothStoredPromptsForNothing) {
  store("xiaozhi-mcp-url", "wss://old");
  store("linear-api-key", "lin_api_old");
  // No input is given at all; that succeeds only because neither prompt is shown and nothing is
  // read.
  ProgramRun done = zindlebot({"setup"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kURLAlready) + kKeyAlready);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://old");
}

TEST_F(CredentialCommands, SetupStoresBothFromTwoPipedLines) {
  // Setup reads the URL first and the key second, one line each, and prompts for each on standard
  // error.
  ProgramRun done = zindlebot({"setup"}, "wss://new.example/mcp?token=n\n lin_api_new \n");
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kURLStored) + kKeyStored);
  EXPECT_EQ(done.err, std::string(kURLPrompt) + kKeyPrompt);
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://new.example/mcp?token=n");
  EXPECT_EQ(stored("linear-api-key"), "lin_api_new");
}

TEST_F(CredentialCommands, SetupWithForceReplacesBoth) {
  store("xiaozhi-mcp-url", "wss://old");
  store("linear-api-key", "lin_api_old");
  ProgramRun done = zindlebot({"setup", "--force"}, "wss://renewed\nlin_api_renewed\n");
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kURLStored) + kKeyStored);
  EXPECT_EQ(done.err, std::string(kURLPrompt) + kKeyPrompt);
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://renewed");
  EXPECT_EQ(stored("linear-api-key"), "lin_api_renewed");
}

TEST_F(CredentialCommands, SetupCountsAnEmptyEntryAsStored) {
  // An entry that holds the empty string still counts as present, so setup skips the URL and the
  // only piped line goes to the key.
  store("xiaozhi-mcp-url", "");
  ProgramRun done = zindlebot({"setup"}, "lin_api_only\n");
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kURLAlready) + kKeyStored);
  EXPECT_EQ(done.err, kKeyPrompt);
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "");
  EXPECT_EQ(stored("linear-api-key"), "lin_api_only");
}

TEST_F(CredentialCommands, SetupKeepsTheURLWhenTheKeyLineIsMissing) {
  // The URL is stored before the key is read, and it stays stored when the key line then fails.
  ProgramRun done = zindlebot({"setup"}, "wss://kept\n");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, kURLStored);
  EXPECT_EQ(done.err, std::string(kURLPrompt) + kKeyPrompt + "EOF\n");
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://kept");
  EXPECT_EQ(stored("linear-api-key"), std::nullopt);
}

TEST_F(CredentialCommands, WithoutSecretToolSetupPromptsThenNamesTheMissingTool) {
  TempDir emptyBin;
  EnvChanges env = env_;
  // The PATH change follows env_'s own entries, pointing at an empty directory so secret-tool
  // cannot be found.
  env.push_back({"PATH", emptyBin.path()});
  ProgramRun done = runProgram({"setup"}, "wss://x\nlin_api_x\n", env);
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "");
  // Setup prompts for and reads the URL before it notices that secret-tool is missing, so the key
  // prompt never appears.
  EXPECT_EQ(done.err,
            std::string(kURLPrompt) + "secret-tool is required for Secret Service storage\n");

  ProgramRun key = runProgram({"linear-store-api-key", "--key", "lin_api_x"}, {}, env);
  EXPECT_EQ(key.status, 1);
  EXPECT_EQ(key.err, "secret-tool is required for Secret Service storage\n");
  EXPECT_EQ(stored("linear-api-key"), std::nullopt);
}

TEST_F(CredentialCommands, HelpNamesEachFlag) {
  // Subcommands accept "-help" as well as "-h" and "--help", unlike the top level, and print their
  // usage to standard error with status 0.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"setup", "-h"}, "prompt for secrets even when they are already stored"},
      {{"xiaozhi-store-url", "--help"}, "XiaoZhi MCP WebSocket URL; if omitted, read from stdin"},
      {{"linear-store-api-key", "-help"}, "Linear API key; if omitted, read from stdin"},
  };
  for (const auto& [args, usage] : cases) {
    SCOPED_TRACE(args[0]);
    ProgramRun done = zindlebot(args);
    EXPECT_EQ(done.status, 0);
    EXPECT_NE(done.err.find(usage), std::string::npos) << done.err;
  }
  ProgramRun bad = zindlebot({"setup", "--forse"});
  EXPECT_EQ(bad.status, 2);
  // The error names the flag with a single dash even though it was given with two; rfind at
  // position 0 checks that the message starts with this text.
  EXPECT_EQ(bad.err.rfind("flag provided but not defined: -forse\n", 0), 0u) << bad.err;
}

// The program with a pseudo-terminal as its standard input, output and error, in a process
// group of its own so that job-control signals act on it as in a shell.
class TerminalRun {
 public:
  // Any failure while opening or unlocking the pseudo-terminal returns early, leaving pid_ at -1
  // so that started() is false. O_NOCTTY keeps the test process from taking the terminal as its
  // controlling terminal.
  TerminalRun(const std::vector<std::string>& args, const EnvChanges& changes) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;

    std::vector<std::string> env;
    // Every inherited variable named in changes is dropped; the changes are then added, and a
    // nullopt value leaves the variable out entirely.
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& change : changes) replaced = replaced || change.first == name;
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
      if (value) env.push_back(name + "=" + *value);
    }
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp, argp;
    // The pointers refer to the strings held in env and argv, which must outlive the posix_spawn
    // call below.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input, output and error all become the slave side; process group 0
    // makes the child the leader of a new group.
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, slave_, fd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // On a spawn failure pid_ goes back to -1, so started() reports it and the destructor does not
    // kill or wait.
    if (posix_spawn(&pid_, argp[0], &actions, &attr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }

  // A child that was never reaped, including one left stopped, is killed and waited for so that no
  // process outlives the test.
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the terminal's output until it holds `text`.
  bool waitForOutput(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      drain(100);
    }
    return true;
  }

  // Waits until the terminal's echo is `on`, as the program sets it.
  bool waitForEcho(bool on) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (echoOn() != on) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // If tcgetattr fails, the zeroed settings make this report echo as off.
  bool echoOn() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return (settings.c_lflag & ECHO) != 0;
  }

  // Bytes written to the master arrive as typed input, so the terminal's line discipline handles
  // them, for example a Ctrl-D.
  void type(const std::string& text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits for the program to end or stop; the raw wait status.
  int waitStatus(int options = 0) {
    int status = 0;
    pid_t rc;
    do {
      rc = waitpid(pid_, &status, options);
    } while (rc < 0 && errno == EINTR);
    if (WIFEXITED(status) || WIFSIGNALED(status)) reaped_ = true;
    drain(0);
    return status;
  }

  const std::string& output() const { return output_; }

 private:
  // Only the first poll waits for waitMs; after any data it reads on only while more is ready at
  // once, and stops at end of file or an error.
  void drain(int waitMs) {
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, waitMs) > 0) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
      waitMs = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST_F(CredentialCommands, ATerminalDoesNotEchoThePastedSecret) {
  TerminalRun terminal({"linear-store-api-key"}, env_);
  ASSERT_TRUE(terminal.started());
  // Echo starts on, so seeing it turn off after the prompt shows the program itself turned it off.
  ASSERT_TRUE(terminal.echoOn());
  ASSERT_TRUE(terminal.waitForOutput(kKeyPrompt)) << terminal.output();
  ASSERT_TRUE(terminal.waitForEcho(false));
  terminal.type("lin_api_typed_secret\n");
  int status = terminal.waitStatus();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << terminal.output();
  EXPECT_NE(terminal.output().find("Stored Linear API key"), std::string::npos)
      << terminal.output();
  // With echo off, the typed secret never appears in the terminal's output.
  EXPECT_EQ(terminal.output().find("lin_api_typed_secret"), std::string::npos) << terminal.output();
  EXPECT_TRUE(terminal.echoOn());
  EXPECT_EQ(stored("linear-api-key"), "lin_api_typed_secret");
}

TEST_F(CredentialCommands, TheTerminalEchoesAgainWhenThePromptIsEndedBySignalOrEndOfInput) {
  // Signal 0 stands for ending input with Ctrl-D instead of sending a signal.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, 0}) {
    SCOPED_TRACE(signal == 0 ? "end of input" : strsignal(signal));
    TerminalRun terminal({"setup"}, env_);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForOutput(kURLPrompt)) << terminal.output();
    ASSERT_TRUE(terminal.waitForEcho(false));
    if (signal == 0) {
      terminal.type("\x04");  // Ctrl-D at the start of a line
    } else {
      kill(terminal.pid(), signal);
    }
    int status = terminal.waitStatus();
    if (signal == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(terminal.output().find("EOF"), std::string::npos) << terminal.output();
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      // The program dies by the very signal it was sent, yet the next check still expects echo to
      // be back on.
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_TRUE(terminal.echoOn());
  }
  // No case in the loop ever stores a URL.
  EXPECT_EQ(stored("xiaozhi-mcp-url"), std::nullopt);
}

TEST_F(CredentialCommands, AStoppedPromptGivesTheTerminalBackAndHidesAgainOnContinue) {
  TerminalRun terminal({"xiaozhi-store-url"}, env_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.waitForOutput(kURLPrompt)) << terminal.output();
  ASSERT_TRUE(terminal.waitForEcho(false));
  kill(terminal.pid(), SIGTSTP);
  // WUNTRACED lets the wait return when the child stops. While it is stopped the terminal echoes
  // again, and after SIGCONT echo is hidden once more before the URL is typed.
  int status = terminal.waitStatus(WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(terminal.echoOn());
  kill(terminal.pid(), SIGCONT);
  ASSERT_TRUE(terminal.waitForEcho(false));
  terminal.type("wss://after-stop\n");
  status = terminal.waitStatus();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << terminal.output();
  EXPECT_EQ(terminal.output().find("wss://after-stop"), std::string::npos) << terminal.output();
  EXPECT_TRUE(terminal.echoOn());
  EXPECT_EQ(stored("xiaozhi-mcp-url"), "wss://after-stop");
}

}  // namespace
}  // namespace zindlebot::testing

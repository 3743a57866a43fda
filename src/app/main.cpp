/*
 * Picks what the program does from its first argument: help, serve, version or a name from the
 * command table, whose entry gets the remaining arguments. With no argument the choice depends on
 * standard input: a character device starts the bridge, while anything else serves MCP over
 * standard input and output.
 */
#include "app/main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/bridge.h"
#include "app/credential_commands.h"
#include "app/issuework_commands.h"
#include "app/mcp_server.h"
#include "app/version.h"
#include "common/log.h"

namespace zindlebot::app {

namespace {

using Command = std::function<void(const std::vector<std::string>&)>;

struct NamedCommand {
  std::string_view name;
  Command run;
};

const std::vector<NamedCommand>& commands() {
  // Searched by exact name in table order; a name that is not in it prints the usage and gives
  // exit status 2.
  static const std::vector<NamedCommand> table = {
      {"bridge", bridge::runBridge},
      {"setup", setup},
      {"xiaozhi-store-url", xiaoZhiStoreURL},
      {"linear-store-api-key", linearStoreAPIKey},
      {"resolve", resolve},
      {"start", startIssueWorkCommand},
      {"finish", finishIssueWork},
  };
  return table;
}

// At the end of input the server's answer is complete; tool calls still running are cut
// off. Exiting without running destructors keeps them from racing with those threads.
[[noreturn]] void serveAndExit() {
  // Cannot fail for a valid signal number and SIG_IGN, so the old handler is of no use.
  (void)signal(SIGPIPE, SIG_IGN);
  runMCPServer();
  std::_Exit(0);
}

}  // namespace

// Any character device counts, such as a terminal; pipes and regular files do not.
bool isTerminal(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

void usage() {
  logLine(
      "usage:\n"
      "  zindlebot-mcp bridge [--audit] [--debug] [--ws url] [--allow-dev-mutations]\n"
      "  zindlebot-mcp serve\n"
      "  zindlebot-mcp setup [--force]\n"
      "  zindlebot-mcp xiaozhi-store-url\n"
      "  zindlebot-mcp linear-store-api-key\n"
      "  zindlebot-mcp resolve --project lumacot\n"
      "  zindlebot-mcp start --manifest manifest.json [--dry-run]\n"
      "  zindlebot-mcp finish --issue LUMA-123 [--message text] [--worktree path]\n");
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    if (isTerminal(STDIN_FILENO)) {
      bridge::runBridge({});
      return 0;
    }
    serveAndExit();
  }
  const std::string_view first = argv[1];
  if (first == "-h" || first == "help" || first == "--help") {
    usage();
    return 0;
  }
  if (first == "serve") {
    serveAndExit();
  }
  if (first == "version" || first == "--version") {
    std::string line = std::string(programName) + " " + programVersion + "\n";
    // The version goes to standard output, unlike the usage text; a short write gives exit status
    // 1.
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() ? 0 : 1;
  }
  for (const NamedCommand& command : commands()) {
    if (command.name == first) {
      // Every argument after the command name is passed on; a command that returns counts as
      // success, since failures exit inside it.
      command.run(std::vector<std::string>(argv + 2, argv + argc));
      return 0;
    }
  }
  usage();
  return 2;
}

}  // namespace zindlebot::app

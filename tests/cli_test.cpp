// The program's front door: subcommand choice, usage, version and exit statuses.
#include <fstream>

#include "gtest/gtest.h"
#include "support/program.h"

namespace zindlebot::testing {
namespace {

// Usage text expected byte for byte on standard error after any help word or unknown subcommand,
// so any change to the program's usage must be made here too.
const char* const usageText =
    "usage:\n"
    "  zindlebot-mcp bridge [--audit] [--debug] [--ws url] [--allow-dev-mutations]\n"
    "  zindlebot-mcp serve\n"
    "  zindlebot-mcp setup [--force]\n"
    "  zindlebot-mcp xiaozhi-store-url\n"
    "  zindlebot-mcp linear-store-api-key\n"
    "  zindlebot-mcp resolve --project lumacot\n"
    "  zindlebot-mcp start --manifest manifest.json [--dry-run]\n"
    "  zindlebot-mcp finish --issue LUMA-123 [--message text] [--worktree path]\n";

// A single JSON-RPC request per line; the matching reply repeats the request's id 7 with an empty
// result and also ends in a line feed.
const char* const ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})"
                         "\n";
const char* const pong = R"({"jsonrpc":"2.0","id":7,"result":{}})"
                         "\n";

TEST(Cli, UsageAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Help words give status 0 whatever arguments follow them, but matching is exact: "-help",
  // "HELP", "Serve" and an empty argument are unknown and give status 2 with the same usage text;
  // version goes to standard output instead.
  const Case cases[] = {
      {{"help"}, 0, "", usageText},
      {{"help", "me", "--now"}, 0, "", usageText},
      {{"-h"}, 0, "", usageText},
      {{"--help"}, 0, "", usageText},
      {{"-help"}, 2, "", usageText},
      {{"Serve"}, 2, "", usageText},
      {{"HELP"}, 2, "", usageText},
      {{""}, 2, "", usageText},
      {{"version"}, 0, "zindlebot-mcp 0.2.0\n", ""},
      {{"--version", "extra"}, 0, "zindlebot-mcp 0.2.0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Cli, ServeIgnoresFurtherArguments) {
  // The extra "--verbose" is neither rejected nor reported, and the ping is answered as usual.
  ProgramRun run = runProgram({"serve", "--verbose"}, std::string(ping));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, pong);
  EXPECT_EQ(run.err, "");
}

TEST(Cli, NoArgumentsChoosesByKindOfStandardInput) {
  // A pipe: the MCP server.
  ProgramRun piped = runProgram({}, std::string(ping));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, pong);
  EXPECT_EQ(piped.err, "");

  // A regular file: the MCP server too.
  TempDir dir;
  std::string file = dir.path() + "/requests";
  std::ofstream(file) << ping;
  // The shell redirects the file onto standard input and exec replaces the shell, so the status
  // seen is the program's own; "$0" is the program path and "$1" the file.
  ProgramRun fromFile = run({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", programPath(), file});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.out, pong);

  // A closed standard input cannot be examined: the server runs and ends at once.
  ProgramRun closed = run({"/bin/sh", "-c", "exec \"$0\" <&-", programPath()});
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "");

  // /dev/null is a character device: the bridge runs and, with nothing configured in this
  // empty home, fails with a message instead of answering as a server.
  ProgramRun bridge =
      runProgram({}, std::nullopt, {{"HOME", dir.path()}, {"PATH", "/nonexistent"}});
  EXPECT_EQ(bridge.status, 1);
  EXPECT_EQ(bridge.out, "");
  EXPECT_NE(bridge.err, "");
}

TEST(Cli, LineLimitEndsTheServerQuietly) {
  std::string head = R"({"jsonrpc":"2.0","id":7,"method":"ping","pad":")";
  // Worked sizes: head plus the padding plus the closing two bytes is exactly 65535 bytes for fits
  // and 65536 for tooLong, each before its line feed.
  std::string fits = head + std::string(65535 - head.size() - 2, 'x') + "\"}";
  std::string tooLong = head + std::string(65536 - head.size() - 2, 'x') + "\"}";
  // Only one pong is expected, the reply to fits; the final ping is never answered, so the server
  // ends at the overlong line and does not skip it.
  ProgramRun run = runProgram({"serve"}, fits + "\n" + tooLong + "\n" + ping);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, pong);
  EXPECT_EQ(run.err, "");
}

TEST(Cli, HostileInputNeverBreaksTheServer) {
  std::string input;
  // The explicit length keeps the first 11 bytes of the literal, including the NUL bytes that a
  // plain C string would cut off.
  input += std::string("\0\0\0{\"id\":1}\n", 11);
  input += "\xff\xfe\xfd\n";
  input += std::string(20000, '[') + "\n";
  // The 400-digit id is too large for any integer type, yet the expected reply repeats it digit
  // for digit.
  input += "{\"jsonrpc\":\"2.0\",\"id\":" + std::string(400, '9') + ",\"method\":\"ping\"}\n";
  input +=
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"zindlebot_ping\","
      "\"arguments\":{\"name\":{\"a\":" +
      std::string(5000, '[') + "}}}}\n";
  input += ping;
  ProgramRun run = runProgram({"serve"}, input);
  EXPECT_EQ(run.status, 0);
  // Only two replies are expected; the malformed lines and the deeply nested tools/call with id 2
  // produce no output and do not end the server.
  EXPECT_EQ(run.out,
            "{\"jsonrpc\":\"2.0\",\"id\":" + std::string(400, '9') + ",\"result\":{}}\n" + pong);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace zindlebot::testing

/*
 * Tests FlagSet through a fixture shaped like a subcommand's flags: two string flags and two
 * booleans. The tests cover the defaults set at registration and a table of parse cases. That
 * table covers both dash forms, values after '=', the accepted boolean spellings, where parsing
 * stops, help requests and each error line. They also cover the exact help layout, and
 * parseOrExit's printed text and exit status. parseOrExit can end the process, so those cases run
 * in a forked child whose standard error and status are captured.
 */
#include "common/flags.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zindlebot {
namespace {

using Args = std::vector<std::string>;

/// A flag set like the subcommands': two string flags, one with a default, and two
/// booleans, one of them true by default.
struct StartFlags {
  // The FlagSet stores pointers to the members below, taken in the constructor body once they
  // exist. A StartFlags must therefore not be copied or moved, and each case builds its own.
  FlagSet set{"start"};
  std::string project;
  std::string manifest;
  bool dryRun = false;
  bool audit = false;

  // project uses a back-quoted value name. audit defaults to true so the cases can show a boolean
  // being set to false.
  StartFlags() {
    set.stringFlag("project", &project, "", "project `name`");
    set.stringFlag("manifest", &manifest, "manifest.json", "manifest file");
    set.boolFlag("dry-run", &dryRun, false, "plan only");
    set.boolFlag("audit", &audit, true, "log audit lines");
  }
};

TEST(FlagSet, RegisteringSetsDefaults) {
  StartFlags flags;
  EXPECT_EQ(flags.project, "");
  EXPECT_EQ(flags.manifest, "manifest.json");
  EXPECT_FALSE(flags.dryRun);
  EXPECT_TRUE(flags.audit);
}

TEST(FlagSet, Parse) {
  using Outcome = FlagSet::Outcome;
  // For cases that are not Parsed, the fields after error are left value-initialised and never
  // compared.
  struct Case {
    Args args;
    Outcome outcome;
    std::string error;
    Args rest;
    std::string project;
    std::string manifest;
    bool dryRun;
    bool audit;
  };
  // Notable cases: the last of repeated flags wins ("a" then "b" gives "b"), and flag names are
  // case-sensitive ("-Project" fails). The first error stops parsing, so "--nope=1 -dry-run" fails
  // on nope and "-nope -h" fails before reaching -h. "x -h" is Parsed with -h left in rest,
  // because parsing stopped at "x".
  const Case cases[] = {
      {{}, Outcome::Parsed, "", {}, "", "manifest.json", false, true},
      {{"-project", "lumacot"}, Outcome::Parsed, "", {}, "lumacot", "manifest.json", false, true},
      {{"--project=lumacot", "x", "-dry-run"},
       Outcome::Parsed,
       "",
       {"x", "-dry-run"},
       "lumacot",
       "manifest.json",
       false,
       true},
      {{"-manifest="}, Outcome::Parsed, "", {}, "", "", false, true},
      {{"-project=a=b"}, Outcome::Parsed, "", {}, "a=b", "manifest.json", false, true},
      // A string flag takes the next argument whatever it looks like.
      {{"-project", "-dry-run"}, Outcome::Parsed, "", {}, "-dry-run", "manifest.json", false, true},
      {{"-project", "--"}, Outcome::Parsed, "", {}, "--", "manifest.json", false, true},
      {{"-project", "a", "--project", "b"},
       Outcome::Parsed,
       "",
       {},
       "b",
       "manifest.json",
       false,
       true},
      {{"-dry-run"}, Outcome::Parsed, "", {}, "", "manifest.json", true, true},
      {{"--dry-run", "--audit=false"}, Outcome::Parsed, "", {}, "", "manifest.json", true, false},
      {{"-dry-run=T", "-audit=0"}, Outcome::Parsed, "", {}, "", "manifest.json", true, false},
      {{"-dry-run=1", "-audit=F"}, Outcome::Parsed, "", {}, "", "manifest.json", true, false},
      {{"-dry-run=TRUE", "-audit=False"},
       Outcome::Parsed,
       "",
       {},
       "",
       "manifest.json",
       true,
       false},
      // A boolean flag never takes the next argument.
      {{"-dry-run", "false"}, Outcome::Parsed, "", {"false"}, "", "manifest.json", true, true},
      {{"--", "-dry-run"}, Outcome::Parsed, "", {"-dry-run"}, "", "manifest.json", false, true},
      {{"-", "-dry-run"}, Outcome::Parsed, "", {"-", "-dry-run"}, "", "manifest.json", false, true},
      {{"lumacot", "-dry-run"},
       Outcome::Parsed,
       "",
       {"lumacot", "-dry-run"},
       "",
       "manifest.json",
       false,
       true},
      {{"-dry-run=yes"},
       Outcome::Failed,
       R"(invalid boolean value "yes" for -dry-run: parse error)"},
      {{"-dry-run="}, Outcome::Failed, R"(invalid boolean value "" for -dry-run: parse error)"},
      {{"-audit=tRUE\n"},
       Outcome::Failed,
       R"(invalid boolean value "tRUE\n" for -audit: parse error)"},
      {{"-nope"}, Outcome::Failed, "flag provided but not defined: -nope"},
      {{"--nope=1", "-dry-run"}, Outcome::Failed, "flag provided but not defined: -nope"},
      {{"-Project", "x"}, Outcome::Failed, "flag provided but not defined: -Project"},
      {{"-project"}, Outcome::Failed, "flag needs an argument: -project"},
      {{"-dry-run", "--manifest"}, Outcome::Failed, "flag needs an argument: -manifest"},
      {{"---project", "x"}, Outcome::Failed, "bad flag syntax: ---project"},
      {{"-=x"}, Outcome::Failed, "bad flag syntax: -=x"},
      {{"--=x"}, Outcome::Failed, "bad flag syntax: --=x"},
      {{"-h"}, Outcome::HelpRequested},
      {{"-help"}, Outcome::HelpRequested},
      {{"--help", "-nope"}, Outcome::HelpRequested},
      {{"--h=1"}, Outcome::HelpRequested},
      {{"-dry-run", "-h"}, Outcome::HelpRequested},
      {{"-nope", "-h"}, Outcome::Failed, "flag provided but not defined: -nope"},
      {{"x", "-h"}, Outcome::Parsed, "", {"x", "-h"}, "", "manifest.json", false, true},
  };
  // A fresh StartFlags per case, because parse writes into the targets and values from an earlier
  // case would otherwise carry over.
  for (const auto& c : cases) {
    StartFlags flags;
    FlagSet::ParseResult result = flags.set.parse(c.args);
    std::string where = "args: " + ::testing::PrintToString(c.args);
    EXPECT_EQ(result.outcome, c.outcome) << where;
    EXPECT_EQ(result.error, c.error) << where;
    // For help and failure, only the outcome and the error text are compared, since targets may be
    // partly written.
    if (c.outcome != Outcome::Parsed) {
      continue;
    }
    EXPECT_EQ(result.rest, c.rest) << where;
    EXPECT_EQ(flags.project, c.project) << where;
    EXPECT_EQ(flags.manifest, c.manifest) << where;
    EXPECT_EQ(flags.dryRun, c.dryRun) << where;
    EXPECT_EQ(flags.audit, c.audit) << where;
  }
}

// With a boolean named "h" defined, "-h" sets it and parsing goes on to "rest". "-help" is still
// undefined, so it asks for help.
TEST(FlagSet, DefinedHelpFlagIsAnOrdinaryFlag) {
  FlagSet set("tool");
  bool h = false;
  set.boolFlag("h", &h, false, "human-readable");
  FlagSet::ParseResult result = set.parse({"-h", "rest"});
  EXPECT_EQ(result.outcome, FlagSet::Outcome::Parsed);
  EXPECT_TRUE(h);
  EXPECT_EQ(result.rest, Args{"rest"});
  EXPECT_EQ(set.parse({"-help"}).outcome, FlagSet::Outcome::HelpRequested);
}

// Exercises each help rule: name order with upper case first, and value names taken from back
// quotes. It also covers a lone back quote kept as text, indented continuation lines and quoted
// string defaults. One-letter booleans (-v, -x) stay on one line after a tab, while -a breaks
// because " string" makes its head longer than four characters.
TEST(FlagSet, HelpListsFlagsByNameWithUsageAndDefaults) {
  FlagSet set("finish");
  std::string s;
  bool b = false;
  set.stringFlag("worktree", &s, "", "worktree `path` of the ticket");
  // The default contains double quotes, so the expected help shows quote()'s escaping of them.
  set.stringFlag("ws", &s, "wss://api.example/mcp?x=\"1\"", "endpoint url");
  set.stringFlag("issue", &s, "", "Linear issue key");
  set.stringFlag("a", &s, "", "short string");
  set.stringFlag("Z", &s, "", "upper case sorts first");
  set.stringFlag("one-quote", &s, "", "a lone ` is no value name");
  set.stringFlag("lines", &s, "", "first line\nsecond line");
  set.boolFlag("force", &b, false, "replace stored secrets");
  set.boolFlag("x", &b, true, "one letter");
  set.boolFlag("v", &b, false, "verbose");
  set.boolFlag("mode", &b, false, "enable `kind` mode");
  EXPECT_EQ(set.help(),
            "Usage of finish:\n"
            "  -Z string\n    \tupper case sorts first\n"
            "  -a string\n    \tshort string\n"
            "  -force\n    \treplace stored secrets\n"
            "  -issue string\n    \tLinear issue key\n"
            "  -lines string\n    \tfirst line\n    \tsecond line\n"
            "  -mode kind\n    \tenable kind mode\n"
            "  -one-quote string\n    \ta lone ` is no value name\n"
            "  -v\tverbose\n"
            "  -worktree path\n    \tworktree path of the ticket\n"
            "  -ws string\n    \tendpoint url (default \"wss://api.example/mcp?x=\\\"1\\\"\")\n"
            "  -x\tone letter (default true)\n");
  // A set with no flags gives only the heading line.
  EXPECT_EQ(FlagSet("serve").help(), "Usage of serve:\n");
}

// status is the child's exit code, or -1 when the pipe could not be made or the child did not exit
// normally.
struct ExitResult {
  int status;
  std::string stderrText;
};

// Runs parseOrExit in a forked child, capturing its standard error and exit status.
ExitResult parseOrExitInChild(FlagSet& set, const Args& args) {
  // The pipe carries the child's standard error to the parent.
  int fds[2];
  if (::pipe(fds) != 0) {
    return {-1, "pipe failed"};
  }
  pid_t pid = ::fork();
  // In the child, standard error is redirected into the pipe and both original ends are closed.
  // The parent then sees end of file once the child exits.
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    // parseOrExit exits with 0 or 2 itself. If it returns, the child leaves through _exit with
    // 100, a status neither of those uses, and _exit skips atexit handlers and gtest teardown in
    // the child.
    set.parseOrExit(args);
    ::_exit(100);  // parsed: returned normally
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file, which arrives only because the parent closed its own write end just
  // before. EINTR is retried, and any other read error ends the loop.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // waitpid is retried on EINTR so that the child is reaped and its status read.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The help is captured first so that each expected standard error can be built from it: an error
// line, a newline, then the whole help.
TEST(FlagSet, ParseOrExit) {
  StartFlags flags;
  const std::string help = flags.set.help();
  struct Case {
    Args args;
    int status;
    std::string stderrText;
  };
  const Case cases[] = {
      {{"-dry-run", "x"}, 100, ""},
      {{"-h"}, 0, help},
      {{"--help", "-nope"}, 0, help},
      {{"-nope"}, 2, "flag provided but not defined: -nope\n" + help},
      {{"-project"}, 2, "flag needs an argument: -project\n" + help},
      {{"-audit=maybe"}, 2, "invalid boolean value \"maybe\" for -audit: parse error\n" + help},
      {{"---x"}, 2, "bad flag syntax: ---x\n" + help},
  };
  // Each case forks, so the flag values written in a child never reach this process's fixture.
  for (const auto& c : cases) {
    ExitResult result = parseOrExitInChild(flags.set, c.args);
    EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.stderrText, c.stderrText) << ::testing::PrintToString(c.args);
  }
  // In this process: the arguments after the flags come back.
  EXPECT_EQ(flags.set.parseOrExit({"--project", "lumacot", "--", "-x"}), Args{"-x"});
  // project was set by the in-process call just above; the forked children's writes stayed in
  // their own processes.
  EXPECT_EQ(flags.project, "lumacot");
}

}  // namespace
}  // namespace zindlebot

#pragma once
/// The command-line flag parser shared by every subcommand that takes flags.

#include <optional>
#include <string>
#include <vector>

namespace zindlebot {

/// Flags of one subcommand. A flag is "-name" or "--name"; a string flag takes its value
/// from the next argument or after "="; a boolean flag alone is true, "=true"/"=false" set
/// it (also 1, 0, t, f, T, F, TRUE, FALSE, True, False). Parsing stops at the first
/// non-flag argument (a lone "-" is one) or after "--". "-h"/"-help" (either dash form)
/// asks for help unless a flag of that name is defined.
///
/// The help text starts with "Usage of NAME:" and lists the flags in name order:
///   "  -name string\n    \tusage text (default \"x\")\n" for string flags,
///   "  -name\n    \tusage text\n" for boolean flags (a one-letter name without a type
///   word keeps the usage on the same line after a tab), defaults shown only when not
///   empty or false.
class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  /// Registers a flag. The target is set to the default at once and must outlive parsing.
  void stringFlag(const std::string& name, std::string* target, const std::string& defaultValue,
                  const std::string& usage);
  void boolFlag(const std::string& name, bool* target, bool defaultValue, const std::string& usage);

  enum class Outcome { Parsed, HelpRequested, Failed };
  struct ParseResult {
    Outcome outcome;
    std::string error;                ///< one line, set when Failed
    std::vector<std::string> rest;    ///< arguments after the flags
  };

  /// Parses without printing or exiting. Error lines read "flag provided but not defined:
  /// -x", "flag needs an argument: -x", "invalid boolean value \"v\" for -x: parse error",
  /// "bad flag syntax: ---x".
  ParseResult parse(const std::vector<std::string>& args);

  /// Parses; on a flag error prints the error line and the help to standard error and exits
  /// with status 2; on a help request prints the help and exits with status 0. Returns the
  /// arguments after the flags.
  std::vector<std::string> parseOrExit(const std::vector<std::string>& args);

  std::string help() const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    std::string defaultText;
    std::string* stringTarget = nullptr;
    bool* boolTarget = nullptr;
  };
  const Flag* find(const std::string& name) const;

  std::string name_;
  std::vector<Flag> flags_;
};

}  // namespace zindlebot

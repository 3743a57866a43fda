/*
 * Implements FlagSet. Registration writes the default into the target at once and records the
 * flag's name, usage, default text and target pointer in flags_. parse walks the arguments left to
 * right and writes values through those pointers. help renders the recorded flags sorted by name,
 * and parseOrExit wraps parse with logLine output and process exit. Because targets are written
 * during the walk, a parse that fails later can leave earlier flags already set.
 */
#include "common/flags.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/log.h"
#include "common/text.h"

namespace zindlebot {

namespace {

// Only these twelve exact spellings are accepted, compared whole and case-sensitively, so "yes",
// "tRUE" and a value with a trailing newline all fail.
std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) {
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) {
      return false;
    }
  }
  return std::nullopt;
}

/// The value name shown after the flag ("string", or a `back-quoted` word of the usage
/// text) and the usage text with that word's back quotes removed.
struct UsageParts {
  std::string valueName;
  std::string usage;
};

// Only the first pair of back quotes counts. For example, "worktree `path` of the ticket" gives
// valueName "path" and usage "worktree path of the ticket". A lone back quote leaves the text as
// it is, and the default value name applies: "string" for string flags, none for booleans.
UsageParts splitUsage(const std::string& usage, bool isBool) {
  size_t open = usage.find('`');
  if (open != std::string::npos) {
    size_t close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  return {isBool ? "" : "string", usage};
}

// Replaces each occurrence of `from` left to right, without rescanning the inserted text. For
// example, "a\nb" with "\n" replaced by "\n    \t" gives "a\n    \tb".
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

// Appends without checking for an existing name. find returns the first match, so a flag
// registered again under the same name is never parsed into.
void FlagSet::stringFlag(const std::string& name, std::string* target,
                         const std::string& defaultValue, const std::string& usage) {
  *target = defaultValue;
  flags_.push_back({name, usage, defaultValue, target, nullptr});
}

void FlagSet::boolFlag(const std::string& name, bool* target, bool defaultValue,
                       const std::string& usage) {
  *target = defaultValue;
  // A boolean's default is stored as the text "true" or "false", so help can show "(default
  // true)".
  flags_.push_back({name, usage, defaultValue ? "true" : "false", nullptr, target});
}

const FlagSet::Flag* FlagSet::find(const std::string& name) const {
  for (const Flag& flag : flags_) {
    if (flag.name == name) {
      return &flag;
    }
  }
  return nullptr;
}

FlagSet::ParseResult FlagSet::parse(const std::vector<std::string>& args) {
  auto failed = [&](std::string error) {
    return ParseResult{Outcome::Failed, std::move(error), {}};
  };
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A non-flag argument ends flag parsing, and it and everything after it go to rest. This
    // includes an empty string and a lone "-", both too short to be a flag.
    if (arg.size() < 2 || arg[0] != '-') {
      break;
    }
    // After one or two dashes are stripped, a name that still starts with '-' (as in "---x") or
    // with '=' (as in "-=x") is bad syntax.
    size_t dashes = arg[1] == '-' ? 2 : 1;
    // "--" is consumed here and does not appear in rest.
    if (arg == "--") {
      ++i;
      break;
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failed("bad flag syntax: " + arg);
    }
    // i moves past the flag before any value is read, so a string flag's separate value is
    // args[i].
    ++i;
    std::optional<std::string> value;
    // Only the first '=' splits, so "-project=a=b" sets "a=b". "-manifest=" gives an empty value,
    // which differs from having no value at all.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Flag* flag = find(name);
    if (flag == nullptr) {
      // Help is recognised only when no flag of that name is defined, so a defined -h parses as an
      // ordinary flag. Any value is ignored, so "--h=1" also asks for help.
      if (name == "help" || name == "h") {
        return {Outcome::HelpRequested, "", {}};
      }
      return failed("flag provided but not defined: -" + name);
    }
    if (flag->boolTarget != nullptr) {
      // A boolean never takes the next argument: "-dry-run false" sets true and leaves "false" as
      // the first argument in rest.
      if (!value) {
        *flag->boolTarget = true;
        continue;
      }
      std::optional<bool> parsed = parseBool(*value);
      if (!parsed) {
        return failed("invalid boolean value " + quote(*value) + " for -" + name + ": parse error");
      }
      *flag->boolTarget = *parsed;
      continue;
    }
    if (!value) {
      if (i == args.size()) {
        return failed("flag needs an argument: -" + name);
      }
      // A string flag takes the next argument as it is, even one that looks like a flag, so
      // "-project -dry-run" sets project to "-dry-run".
      value = args[i++];
    }
    *flag->stringTarget = *value;
  }
  // rest is every argument from the stopping index on. For example, "--project=lumacot x -dry-run"
  // stops at index 1 and returns {"x", "-dry-run"}.
  return {Outcome::Parsed, "",
          std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end())};
}

std::vector<std::string> FlagSet::parseOrExit(const std::vector<std::string>& args) {
  ParseResult result = parse(args);
  switch (result.outcome) {
    case Outcome::Parsed:
      return std::move(result.rest);
    case Outcome::HelpRequested:
      // The help goes through logLine, the same channel as error lines, and then the process exits
      // with status 0.
      logLine(help());
      std::exit(0);
    case Outcome::Failed:
      logLine(result.error + "\n" + help());
      std::exit(2);
  }
  // Reached only with an out-of-range Outcome, since each case above returns or exits.
  std::abort();
}

std::string FlagSet::help() const {
  std::vector<const Flag*> sorted;
  sorted.reserve(flags_.size());
  for (const Flag& flag : flags_) {
    sorted.push_back(&flag);
  }
  // Names are compared with std::string's operator<, so upper case sorts before lower case ("Z"
  // before "a").
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string text = "Usage of " + name_ + ":\n";
  for (const Flag* flag : sorted) {
    bool isBool = flag->boolTarget != nullptr;
    UsageParts parts = splitUsage(flag->usage, isBool);
    std::string line = "  -" + flag->name;
    if (!parts.valueName.empty()) {
      line += " " + parts.valueName;
    }
    // A head no longer than "  -x" keeps the usage on the same line, after a tab.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    // Every newline in the usage text gets the same four-space-and-tab indent, so continuation
    // lines line up under the first.
    line += replaceAll(parts.usage, "\n", "\n    \t");
    // A default is shown only when it says something: a boolean only when true, and a string only
    // when non-empty, quoted with quote().
    if (isBool && flag->defaultText == "true") {
      line += " (default true)";
    } else if (!isBool && !flag->defaultText.empty()) {
      line += " (default " + quote(flag->defaultText) + ")";
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace zindlebot

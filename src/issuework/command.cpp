/*
 * Runs a program from an argument vector and turns how it ended into a result. A private helper
 * puts the program name before the arguments and picks how standard error is handled. runCommand
 * is built on commandCombinedOutput, so its error text ends with the merged output. commandOutput
 * discards standard error, and its error carries only the failure.
 */
#include "issuework/command.h"

#include "common/process.h"
#include "common/text.h"

namespace zindlebot::issuework {
namespace {

ProcessRun run(const std::string& name, const std::vector<std::string>& args, StderrMode mode) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(name);
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.stderrMode = mode;
  return runProcess(argv, options);
}

std::string failedText(const std::string& name, const std::vector<std::string>& args,
                       const Error& reason) {
  // With empty args, the join yields nothing between two spaces, giving "false  failed: ...".
  return name + " " + join(args, " ") + " failed: " + reason.text();
}

}  // namespace

CombinedOutput commandCombinedOutput(const std::string& name,
                                     const std::vector<std::string>& args) {
  ProcessRun done = run(name, args, StderrMode::MergeIntoStdout);
  return {std::move(done.output.out), std::move(done.error)};
}

Status runCommand(const std::string& name, const std::vector<std::string>& args) {
  CombinedOutput done = commandCombinedOutput(name, args);
  if (!done.error) return {};
  return fail(failedText(name, args, *done.error) + "\n" + done.output);
}

Result<std::string> commandOutput(const std::string& name, const std::vector<std::string>& args) {
  ProcessRun done = run(name, args, StderrMode::Discard);
  if (done.error) return fail(failedText(name, args, *done.error));
  return std::move(done.output.out);
}

}  // namespace zindlebot::issuework

/*
 * Stores and looks up credentials by running the secret-tool program, with attribute names and
 * values alternating as its arguments. Each call first finds the tool on PATH, so a missing tool
 * is reported as its own error. Lookup then turns every process failure into ErrNotFound, while
 * Store passes the process error through. The secret itself reaches the child on standard input.
 */
#include "secretstore/secretstore.h"

#include <optional>

#include "common/process.h"
#include "common/text.h"

namespace zindlebot::secretstore {
namespace {

// Only its address is used, as the identity of the ErrNotFound sentinel that Error::is compares.
const char notFoundIdentity = 0;

Result<std::string> findSecretTool() {
  std::optional<std::string> path = lookPath("secret-tool");
  if (!path) return fail("secret-tool is required for Secret Service storage");
  return *path;
}

// Program first, then the leading words, then the attributes in order, for example secret-tool
// store --label L service S account A.
std::vector<std::string> command(std::string program, std::vector<std::string> leading,
                                 const Attributes& attributes) {
  std::vector<std::string> argv{std::move(program)};
  argv.insert(argv.end(), leading.begin(), leading.end());
  argv.insert(argv.end(), attributes.begin(), attributes.end());
  return argv;
}

}  // namespace

const Error ErrNotFound = Error::sentinel("secret not found", &notFoundIdentity);

Result<std::string> Lookup(const Attributes& attributes) {
  Result<std::string> tool = findSecretTool();
  if (!tool) return fail(tool.error());
  ProcessRun run = runProcess(command(*tool, {"lookup"}, attributes));
  // Whether the entry is absent, locked or the bus unreachable, the caller can only act on
  // "no secret", so the details are dropped.
  if (run.error) return fail(ErrNotFound);
  // Trimming removes white space around the tool's output; an entry of only white space comes back
  // as empty text, not as an error.
  return std::string(trimSpace(run.output.out));
}

Status Store(std::string_view label, std::string_view secret, const Attributes& attributes) {
  Result<std::string> tool = findSecretTool();
  if (!tool) return fail(tool.error());
  ProcessOptions options;
  // Passed as process input rather than as an argument, so the secret is absent from the child's
  // command line.
  options.input = std::string(secret);
  ProcessRun run =
      runProcess(command(*tool, {"store", "--label", std::string(label)}, attributes), options);
  if (run.error) return fail(*run.error);
  return {};
}

// Built once on first call and returned by reference, so every caller shares one entry.
const Entry& XiaoZhiURLEntry() {
  static const Entry entry{"ZindleBot MCP XiaoZhi URL",
                           {"service", "zindlebot-mcp", "account", "xiaozhi-mcp-url"}};
  return entry;
}

const Entry& LinearAPIKeyEntry() {
  static const Entry entry{"ZindleBot MCP Linear API Key",
                           {"service", "zindlebot-mcp", "account", "linear-api-key"}};
  return entry;
}

}  // namespace zindlebot::secretstore

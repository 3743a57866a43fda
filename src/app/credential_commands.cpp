/*
 * Implements the three credential commands over a shared Credential description: each command
 * checks the store and prompts, or takes a flag value or a prompted line, then hands the value to
 * the credential's save function and prints its confirmation. Both Credential objects are built
 * once, on first use, as function-local statics.
 */
#include "app/credential_commands.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/command_output.h"
#include "app/prompt.h"
#include "common/error.h"
#include "common/flags.h"
#include "common/log.h"
#include "common/text.h"
#include "linear/client.h"
#include "secretstore/secretstore.h"

namespace zindlebot::app {
namespace {

// A prompt that cannot be read ends the process with its error text.
std::string promptOrExit(std::string_view label) {
  Result<std::string> line = prompt(label);
  if (!line) exitWithError(line.error().text());
  return *line;
}

// Only the trimmed URL is stored; one that is blank after trimming is refused before the store is
// touched.
Status storeXiaoZhiURL(std::string_view url) {
  std::string_view trimmed = trimSpace(url);
  if (trimmed.empty()) return fail("XiaoZhi MCP URL is empty");
  const secretstore::Entry& entry = secretstore::XiaoZhiURLEntry();
  return secretstore::Store(entry.label, trimmed, entry.attributes);
}

/// One of the two credentials and the texts that go with it.
struct Credential {
  const secretstore::Entry& entry;
  // Checks and stores the value, returning the failure to report.
  Status (*save)(std::string_view);
  std::string_view promptLabel;
  std::string_view storedText;
  std::string_view alreadyStoredText;
};

const Credential& xiaoZhiURL() {
  static const Credential credential{
      secretstore::XiaoZhiURLEntry(), storeXiaoZhiURL, "Paste XiaoZhi MCP WebSocket URL: ",
      "Stored XiaoZhi MCP URL in Secret Service as service=zindlebot-mcp account=xiaozhi-mcp-url",
      "XiaoZhi MCP URL is already stored in Secret Service."};
  return credential;
}

const Credential& linearAPIKey() {
  static const Credential credential{
      secretstore::LinearAPIKeyEntry(), linear::SaveAPIKey, "Paste Linear API key: ",
      "Stored Linear API key in Secret Service as service=zindlebot-mcp account=linear-api-key",
      "Linear API key is already stored in Secret Service."};
  return credential;
}

// The confirmation is printed only after a successful save; a failed save exits before anything
// reaches standard output.
void save(const Credential& credential, std::string_view value) {
  if (Status saved = credential.save(value); !saved) exitWithError(saved.error().text());
  printLineOrExit(credential.storedText);
}

// The flag's value, or, when it is blank, a line from standard input.
void storeFromFlagOrPrompt(const std::vector<std::string>& args, const std::string& command,
                           const std::string& flag, const std::string& usage,
                           const Credential& credential) {
  FlagSet flags(command);
  std::string value;
  flags.stringFlag(flag, &value, "", usage);
  flags.parseOrExit(args);
  // A flag of only spaces counts as blank and leads to the prompt; a given value is passed on
  // trimmed.
  std::string_view given = trimSpace(value);
  save(credential, given.empty() ? promptOrExit(credential.promptLabel) : std::string(given));
}

// Any lookup error, a missing secret-tool included, counts as "not stored": the prompt
// comes first and storing then reports the real problem.
void ensureStored(const Credential& credential, bool force) {
  // The lookup is tested only for success, so an entry holding an empty value still counts as
  // stored.
  if (!force && secretstore::Lookup(credential.entry.attributes)) {
    printLineOrExit(credential.alreadyStoredText);
    return;
  }
  save(credential, promptOrExit(credential.promptLabel));
}

}  // namespace

void setup(const std::vector<std::string>& args) {
  FlagSet flags("setup");
  bool force = false;
  flags.boolFlag("force", &force, false, "prompt for secrets even when they are already stored");
  flags.parseOrExit(args);
  // The URL is handled before the key, so a failure on the URL exits before the key is checked.
  ensureStored(xiaoZhiURL(), force);
  ensureStored(linearAPIKey(), force);
}

void xiaoZhiStoreURL(const std::vector<std::string>& args) {
  storeFromFlagOrPrompt(args, "xiaozhi-store-url", "url",
                        "XiaoZhi MCP WebSocket URL; if omitted, read from stdin", xiaoZhiURL());
}

void linearStoreAPIKey(const std::vector<std::string>& args) {
  storeFromFlagOrPrompt(args, "linear-store-api-key", "key",
                        "Linear API key; if omitted, read from stdin", linearAPIKey());
}

}  // namespace zindlebot::app

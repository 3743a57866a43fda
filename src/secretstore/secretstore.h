#pragma once
/// The program's credentials in the desktop's Secret Service, through the `secret-tool`
/// command. This is the only code that touches the Secret Service.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zindlebot::secretstore {

/// Attribute names and values, alternating: {"service", "zindlebot-mcp", "account", ...}.
using Attributes = std::vector<std::string>;

/// `Lookup` found no secret: no entry matches, or the Secret Service could not be reached
/// or unlocked. Compare with `Error::is`, never by text.
extern const Error ErrNotFound;

/// The stored secret with white space removed at both ends (an entry holding only white
/// space gives an empty text). Fails with `ErrNotFound`, or with "secret-tool is required
/// for Secret Service storage" when `secret-tool` is not on PATH: callers must not take
/// that for an absent entry.
Result<std::string> Lookup(const Attributes& attributes);

/// Stores `secret` byte for byte under `attributes`, replacing an entry with the same
/// attributes. The secret reaches `secret-tool` on its standard input, never on its command
/// line. Fails with the missing-tool error above or the process error ("exit status N").
/// Stores whatever it is given: callers trim and refuse empty secrets themselves.
Status Store(std::string_view label, std::string_view secret, const Attributes& attributes);

/// One credential the program keeps.
struct Entry {
  std::string label;
  Attributes attributes;
};

/// The XiaoZhi MCP WebSocket URL (it carries the endpoint's access token).
const Entry& XiaoZhiURLEntry();

/// The personal Linear API key.
const Entry& LinearAPIKeyEntry();

}  // namespace zindlebot::secretstore

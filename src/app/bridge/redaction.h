#pragma once
/// Redaction of credentials and local file paths from what leaves the machine through the
/// bridge and from what the bridge logs.

#include <string>
#include <string_view>

#include "common/json.h"

namespace zindlebot::bridge {

/// A message with its credentials and paths removed. Bytes holding exactly one JSON value
/// come back as that value redacted and re-encoded compactly (numbers as 64-bit floats, so
/// 1.50 becomes 1.5); any other bytes come back as `redactBridgeString` of the text.
std::string redactBridgePayload(std::string_view message);

/// `redactBridgeValueInContext` outside any tool input schema.
json::Value redactBridgeValue(const json::Value& value);

/// A redacted copy of `value`. Strings, object keys included, pass through
/// `redactBridgeString`; the value of a sensitive key (`bridgeSensitiveKey`) becomes
/// "[redacted]" whatever it held, except inside a tool's "inputSchema" (`inSchema`), where
/// property names such as "token" describe arguments rather than carry them. Numbers,
/// booleans and null are kept. Should two keys of one object redact to the same text, only
/// the first in byte order is kept.
json::Value redactBridgeValueInContext(const json::Value& value, bool inSchema);

/// `redactBridgeValueInContext` on a value the caller owns, without copying it first.
void redactBridgeValueInPlace(json::Value& value, bool inSchema);

/// Whether a member's value is a credential or a prompt: the key, trimmed of white space and
/// lower-cased, is exactly "token", "apikey", "api_key", "authorization" or
/// "implementation_prompt".
bool bridgeSensitiveKey(std::string_view key);

/// Replaces, in this order: token parameter values and authorization credentials by
/// "[redacted]"; the home directory (HOME, read on every call) and anything below it, paths
/// under ~/Dev, ~/.config and ~/.cache, and absolute paths that start the text or follow
/// white space, a quote, "=", ":" or "(" by "[local path]". Invalid UTF-8 bytes come out as
/// U+FFFD, so that a path cannot hide behind one.
std::string redactBridgeString(std::string_view text);

/// `path` with backslashes turned into "/" and all trailing "/" removed.
std::string filepathCleanForPattern(std::string_view path);

}  // namespace zindlebot::bridge

#pragma once
/// The audit log: one summary line per message crossing the bridge, telling what kind of
/// message it was, which tool and argument names it named, its size and whether the policy
/// refused it, without showing argument values. Every value shown is redacted and bounded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/records.h"
#include "common/json.h"

namespace zindlebot::bridge {

/// Logs "bridge audit: " and the fields of one crossing, joined by blanks: those of
/// `bridgeAuditFields`, then "dir=", "bytes_in=" and "forward="; "bytes_out=" when
/// forwarded; "denied=true", "deny_code=" and "deny_message=" when `denial` holds an error.
void logBridgeAudit(std::string_view direction, std::string_view received,
                    const std::optional<response>& denial, std::string_view forwarded,
                    bool forward);

/// The leading fields for a message as received: kind ("jsonrpc=request", "=response" or
/// "=unknown"), ID, method, tool and argument names of a tool call, and for a response either
/// the error flag and code or the result's type and summary.
std::vector<std::string> bridgeAuditFields(std::string_view received);

/// The bare word null for no ID; otherwise the quoted JSON text of the redacted ID.
std::string auditID(std::optional<json::Value> id);

/// The text redacted, line feeds and tabs turned into blanks, cut to 160 bytes (then "..."
/// appended), written as a JSON string.
std::string auditQuote(std::string_view text);

/// "null", "boolean", "number", "object", "array" or "string".
std::string_view auditValueType(const json::Value& value);

/// A short description of a result: "content_items=N keys=..." for an object with a
/// "content" list, "keys=..." for other objects, "items=N" for a list, "string_len=N" for
/// a string, the type name otherwise.
std::string auditResultSummary(const json::Value& value);

/// The keys in ascending byte order.
std::vector<std::string> sortedMapKeys(const json::Object& object);

}  // namespace zindlebot::bridge

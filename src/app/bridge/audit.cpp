/*
 * Turns one raw frame into audit fields. The frame is parsed with number text kept as written. It
 * is read as a request when it names a non-empty string method, otherwise as a response. ID and
 * result numbers are converted to 64-bit floats, and any failure along the way gives
 * jsonrpc=unknown. Shown values pass through redaction and auditQuote's 160-byte cut before
 * logBridgeAudit joins the fields into one log line.
 */
#include "app/bridge/audit.h"

#include "app/bridge/redaction.h"
#include "common/log.h"
#include "common/text.h"

namespace zindlebot::bridge {
namespace {

// Bytes kept before "..." is appended; text of exactly 160 bytes gets no ellipsis.
constexpr size_t kQuoteLimit = 160;

void appendRequestFields(std::vector<std::string>& fields, request req) {
  fields.push_back("jsonrpc=request");
  fields.push_back("id=" + auditID(std::move(req.id)));
  fields.push_back("method=" + auditQuote(req.method));
  // Only a tools/call with params gets tool and argument names; a tools/list with params shows
  // just its method.
  if (req.method != "tools/call" || !req.params) {
    return;
  }
  // Arguments given as a list fail to decode and add neither field, while, per the tests,
  // "params":null still gives tool="" and arg_keys="".
  if (std::optional<toolCallParams> call = decodeToolCallParams(*req.params)) {
    fields.push_back("tool=" + auditQuote(call->name));
    fields.push_back("arg_keys=" + auditQuote(join(sortedMapKeys(call->arguments), ",")));
  }
}

void appendResponseFields(std::vector<std::string>& fields, response resp) {
  fields.push_back("jsonrpc=response");
  fields.push_back("id=" + auditID(std::move(resp.id)));
  // An error response shows only its numeric code, never its message.
  if (resp.error) {
    fields.push_back("error=true");
    fields.push_back("error_code=" + std::to_string(resp.error->code));
    return;
  }
  // A response with an ID but no result is summarised as JSON null.
  json::Value result = std::move(resp.result).value_or(json::Value());
  redactBridgeValueInPlace(result, false);
  fields.push_back("result_type=" + auditQuote(auditValueType(result)));
  fields.push_back("result_summary=" + auditQuote(auditResultSummary(result)));
}

// Numbers in an audited message are shown as 64-bit floats, as a reader of the records
// holds them; a number too large for one makes the member, and so the record, unreadable.
bool toFloats(std::optional<json::Value>& member) {
  if (!member) {
    return true;
  }
  // Fails for a number beyond the float range, such as 1e400, which turns the whole frame into
  // jsonrpc=unknown.
  Result<json::Value> floats = json::toFloatNumbers(*member);
  if (!floats) {
    return false;
  }
  member = std::move(*floats);
  return true;
}

// A request is anything with a method; otherwise the message may be an answer. A message
// with a method that still does not read as a request (a non-string "jsonrpc", an ID too
// large for a float) would not read as an answer either.
bool namesMethod(const json::Value& message) {
  const json::Value* method = message.find("method");
  // A method of 5 or "" does not count, so such frames take the response path, e.g. id 1, method
  // "", error {} audits as error_code=0.
  return method != nullptr && method->string() != nullptr && !method->string()->empty();
}

std::optional<request> auditedRequest(json::Value message) {
  std::optional<request> req = decodeRequest(std::move(message));
  // A failed request is not retried as a response; bridgeAuditFields falls through to
  // jsonrpc=unknown.
  if (!req || !toFloats(req->id)) {
    return std::nullopt;
  }
  return req;
}

std::optional<response> auditedResponse(json::Value message) {
  std::optional<response> resp = decodeResponse(std::move(message));
  if (!resp || !toFloats(resp->id) || !toFloats(resp->result)) {
    return std::nullopt;
  }
  // Per the tests, an ID and result that are both null count as absent here, so that frame is
  // unknown.
  if (!resp->id && !resp->result && !resp->error) {
    return std::nullopt;
  }
  return resp;
}

}  // namespace

std::vector<std::string> bridgeAuditFields(std::string_view received) {
  std::vector<std::string> fields;
  // Trailing text after the value, as in `{...} x`, fails the parse and gives jsonrpc=unknown.
  Result<json::Value> message = json::parseExact(received, json::NumberMode::ExactText);
  if (message && namesMethod(*message)) {
    if (std::optional<request> req = auditedRequest(std::move(*message))) {
      appendRequestFields(fields, std::move(*req));
      return fields;
    }
  } else if (message) {
    if (std::optional<response> resp = auditedResponse(std::move(*message))) {
      appendResponseFields(fields, std::move(*resp));
      return fields;
    }
  }
  fields.push_back("jsonrpc=unknown");
  return fields;
}

void logBridgeAudit(std::string_view direction, std::string_view received,
                    const std::optional<response>& denial, std::string_view forwarded,
                    bool forward) {
  // Message fields come first, then direction, sizes and forwarding, then the denial, matching the
  // order the tests pin.
  std::vector<std::string> fields = bridgeAuditFields(received);
  fields.push_back("dir=" + std::string(direction));
  fields.push_back("bytes_in=" + std::to_string(received.size()));
  fields.push_back(forward ? "forward=true" : "forward=false");
  if (forward) {
    fields.push_back("bytes_out=" + std::to_string(forwarded.size()));
  }
  // A denial without an error object adds nothing.
  if (denial && denial->error) {
    fields.push_back("denied=true");
    fields.push_back("deny_code=" + std::to_string(denial->error->code));
    fields.push_back("deny_message=" + auditQuote(denial->error->message));
  }
  logLine("bridge audit: " + join(fields, " "));
}

std::string auditID(std::optional<json::Value> id) {
  // Absent and JSON-null IDs both print as the bare, unquoted word null.
  if (!id || id->isNull()) {
    return "null";
  }
  redactBridgeValueInPlace(*id, false);
  // The ID's JSON text is quoted again, so the string ID abc shows as "\"abc\"".
  return auditQuote(json::write(*id));
}

std::string auditQuote(std::string_view text) {
  std::string flat = redactBridgeString(text);
  for (char& c : flat) {
    // Only line feeds and tabs are flattened; a carriage return stays and is written escaped as
    // \r.
    if (c == '\n' || c == '\t') {
      c = ' ';
    }
  }
  if (flat.size() > kQuoteLimit) {
    flat.resize(kQuoteLimit);
    flat += "...";
  }
  std::string out;
  json::appendString(out, flat);
  return out;
}

std::string_view auditValueType(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Bool:
      return "boolean";
    case json::Kind::Number:
      return "number";
    case json::Kind::String:
      return "string";
    case json::Kind::Array:
      return "array";
    case json::Kind::Object:
      return "object";
  }
  // Reached only if kind() returns a value outside the listed cases.
  return "null";
}

std::string auditResultSummary(const json::Value& value) {
  if (const json::Object* object = value.object()) {
    // Keys are listed even when a content list is also counted.
    std::string keys = join(sortedMapKeys(*object), ",");
    const json::Value* content = value.find("content");
    if (content != nullptr && content->array() != nullptr) {
      return "content_items=" + std::to_string(content->array()->size()) + " keys=" + keys;
    }
    return "keys=" + keys;
  }
  if (const json::Array* items = value.array()) {
    return "items=" + std::to_string(items->size());
  }
  if (const std::string* text = value.string()) {
    return "string_len=" + std::to_string(text->size());
  }
  return std::string(auditValueType(value));
}

std::vector<std::string> sortedMapKeys(const json::Object& object) {
  std::vector<std::string> keys;
  keys.reserve(object.size());
  for (const auto& [key, member] : object) {
    keys.push_back(key);
  }
  // No sorting happens here; the result follows the object's iteration order, which the tests show
  // to be byte order.
  return keys;
}

}  // namespace zindlebot::bridge

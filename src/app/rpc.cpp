/*
 * Turns one request line into a Request and builds the answer lines of the MCP wire. Each answer
 * starts with beginAnswer and ends with exactly one result or error member.
 */
#include "app/rpc.h"

namespace zindlebot::app {

namespace {

// Reads a member that must be a string; null counts as absent (empty), like an unset field.
bool readStringMember(const json::Object& object, std::string_view key, std::string& out) {
  // An absent or null member leaves out untouched and still succeeds, so the field keeps its empty
  // default; only a present non-string value fails the decode.
  const auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) {
    return true;
  }
  if (it->second.string() == nullptr) {
    return false;
  }
  out = *it->second.string();
  return true;
}

// Leaves the object open, so callers must add one result or error member and close it. A null id
// omits the member, matching a request that had no ID.
void beginAnswer(json::Writer& writer, const json::Value& id) {
  writer.beginObject();
  writer.key("jsonrpc");
  writer.string("2.0");
  if (!id.isNull()) {
    writer.key("id");
    writer.value(id);
  }
}

}  // namespace

std::optional<Request> decodeRequest(std::string_view line) {
  // Only the first JSON value is read, so anything after it on the line is ignored.
  auto parsed = json::parseFirst(line, json::NumberMode::ExactText);
  if (!parsed || parsed->object() == nullptr) {
    return std::nullopt;
  }
  const json::Object& object = *parsed->object();
  Request request;
  if (!readStringMember(object, "jsonrpc", request.jsonrpc) ||
      !readStringMember(object, "method", request.method)) {
    return std::nullopt;
  }
  if (const json::Value* id = parsed->find("id")) {
    request.id = *id;
  }
  if (const json::Value* params = parsed->find("params")) {
    request.params = *params;
  }
  return request;
}

std::string encodeResult(const json::Value& id, const json::Value& result) {
  json::Writer writer;
  beginAnswer(writer, id);
  writer.key("result");
  writer.value(result);
  writer.endObject();
  return writer.take();
}

std::string encodeError(const json::Value& id, const RpcError& error) {
  json::Writer writer;
  beginAnswer(writer, id);
  writer.key("error");
  writer.beginObject();
  writer.key("code");
  writer.value(json::Value(error.code));
  writer.key("message");
  writer.string(error.message);
  writer.endObject();
  writer.endObject();
  return writer.take();
}

json::Value textContent(std::string text) {
  json::Object item{{"text", json::Value(std::move(text))}, {"type", json::Value("text")}};
  return json::Value(json::Object{{"content", json::Value(json::Array{json::Value(std::move(item))})}});
}

}  // namespace zindlebot::app

/*
 * Turns already-parsed JSON messages into request, response and tool-call records, and turns those
 * records back into compact JSON text. The decoders move members out of the message they are
 * given, which is why they take it by value. A request's params stay as text. decodeToolCallParams
 * parses that text again with exact-text numbers and then converts the arguments to floats. The
 * request and tool-call encoders build their text by hand in a fixed member order, while
 * encodeResponse goes through json::Writer.
 */
#include "common/jsonrpc.h"

#include <charconv>

namespace zindlebot::jsonrpc {
namespace {

// A string member of a record: absent and null leave it empty, any other non-string value
// makes the whole record unreadable.
bool readString(const json::Object& object, std::string_view key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) {
    return true;
  }
  if (const std::string* s = it->second.string()) {
    out = *s;
    return true;
  }
  return false;
}

// A member of any JSON type, moved out of the message; null counts as absent.
std::optional<json::Value> takeAny(json::Object& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) {
    return std::nullopt;
  }
  // This leaves a moved-from value under the key, so each decoder takes a given key only once.
  return std::move(it->second);
}

// An integer as a reader of a 64-bit integer field takes it: the number's text must be a
// plain decimal integer ("1.0" and "1e3" do not count) in range.
std::optional<int64_t> readInteger(const json::Value& value) {
  const json::Number* number = value.number();
  if (number == nullptr) {
    return std::nullopt;
  }
  const std::string* text = std::get_if<std::string>(&number->held);
  // Only exact-text parsing keeps a number's text. A number held any other way is refused here,
  // and so is "1e3", even though its value is 1000.
  if (text == nullptr || text->find_first_of(".eE") != std::string::npos) {
    return std::nullopt;
  }
  int64_t result = 0;
  const char* end = text->data() + text->size();
  // from_chars reports result_out_of_range for "99999999999999999999", which is above the int64
  // maximum of 9223372036854775807. The ptr check refuses any text left after the digits.
  auto [ptr, ec] = std::from_chars(text->data(), end, result);
  if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return result;
}

std::optional<rpcError> readError(const json::Value& value) {
  const json::Object* object = value.object();
  if (object == nullptr) {
    return std::nullopt;
  }
  rpcError error;
  // An absent or null code leaves code at 0, so "error":{} decodes with code 0 and an empty
  // message.
  if (auto code = object->find("code"); code != object->end() && !code->second.isNull()) {
    std::optional<int64_t> integer = readInteger(code->second);
    if (!integer) {
      return std::nullopt;
    }
    error.code = *integer;
  }
  if (!readString(*object, "message", error.message)) {
    return std::nullopt;
  }
  return error;
}

}  // namespace

std::optional<request> decodeRequest(json::Value message) {
  json::Object* object = message.object();
  if (object == nullptr) {
    return std::nullopt;
  }
  request req;
  // The || stops early: when "jsonrpc" is bad, "method" is never read.
  if (!readString(*object, "jsonrpc", req.jsonrpc) || !readString(*object, "method", req.method)) {
    return std::nullopt;
  }
  // A JSON null id and a missing id both give nullopt, so the two cannot be told apart after
  // decoding.
  req.id = takeAny(*object, "id");
  if (auto params = object->find("params"); params != object->end()) {
    // Params are rewritten as compact text, with keys sorted, as the tests show. A JSON null is
    // kept as the text "null", not as nullopt.
    req.params = json::write(params->second);
  }
  return req;
}

std::optional<toolCallParams> decodeToolCallParams(std::string_view params) {
  // The number text survives this parse, so 9007199254740993 is rounded only once, by
  // toFloatNumbers.
  Result<json::Value> value = json::parseExact(params, json::NumberMode::ExactText);
  if (!value) {
    return std::nullopt;
  }
  toolCallParams call;
  // Null params give an empty name and an empty argument map.
  if (value->isNull()) {
    return call;
  }
  const json::Object* object = value->object();
  // Members other than "name" and "arguments" are never looked at, so "_meta", or an out-of-range
  // 1e400 under another key, does not cause a failure.
  if (object == nullptr || !readString(*object, "name", call.name)) {
    return std::nullopt;
  }
  auto arguments = object->find("arguments");
  if (arguments == object->end() || arguments->second.isNull()) {
    return call;
  }
  if (arguments->second.object() == nullptr) {
    return std::nullopt;
  }
  // This fails when any number in the arguments overflows a double, for example 1e400.
  Result<json::Value> floats = json::toFloatNumbers(arguments->second);
  if (!floats) {
    return std::nullopt;
  }
  // The arguments were checked to be an object above, so the converted value's object() is taken
  // as non-null.
  call.arguments = std::move(*floats->object());
  return call;
}

std::optional<response> decodeResponse(json::Value message) {
  json::Object* object = message.object();
  if (object == nullptr) {
    return std::nullopt;
  }
  std::string jsonrpc;
  // The value is only checked and then dropped, since encodeResponse always writes "2.0".
  if (!readString(*object, "jsonrpc", jsonrpc)) {
    return std::nullopt;
  }
  response resp;
  resp.id = takeAny(*object, "id");
  resp.result = takeAny(*object, "result");
  // An "error" that is present but malformed makes the whole response unreadable, not just
  // error-free.
  if (std::optional<json::Value> error = takeAny(*object, "error")) {
    resp.error = readError(*error);
    if (!resp.error) {
      return std::nullopt;
    }
  }
  return resp;
}

std::string encodeRequest(const request& req) {
  std::string out = "{\"jsonrpc\":";
  json::appendString(out, req.jsonrpc);
  if (req.id) {
    out += ",\"id\":";
    out += json::write(*req.id);
  }
  out += ",\"method\":";
  json::appendString(out, req.method);
  if (req.params) {
    out += ",\"params\":";
    // The params are appended verbatim, so they must already be valid JSON text.
    out += *req.params;
  }
  out += '}';
  return out;
}

std::string encodeToolCallParams(const toolCallParams& params) {
  std::string out = "{\"name\":";
  json::appendString(out, params.name);
  out += ",\"arguments\":";
  out += json::write(json::Value(params.arguments));
  out += '}';
  return out;
}

std::string encodeResponse(const response& resp) {
  json::Writer writer;
  writer.beginObject();
  writer.key("jsonrpc");
  writer.string("2.0");
  if (resp.id) {
    writer.key("id");
    writer.value(*resp.id);
  }
  if (resp.result) {
    writer.key("result");
    writer.value(*resp.result);
  }
  if (resp.error) {
    writer.key("error");
    writer.beginObject();
    writer.key("code");
    // The int64 code goes through json::Value, so it is written as an integer.
    writer.value(json::Value(resp.error->code));
    writer.key("message");
    writer.string(resp.error->message);
    writer.endObject();
  }
  writer.endObject();
  return writer.take();
}

}  // namespace zindlebot::jsonrpc

#include "app/bridge/redaction.h"

#include <re2/re2.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/text.h"

namespace zindlebot::bridge {
namespace {

constexpr std::string_view kRedacted = "[redacted]";
constexpr std::string_view kLocalPath = "[local path]";

const RE2& tokenPattern() {
  static const RE2 pattern(R"re((?i)(token=)[^&\s"']+)re");
  return pattern;
}

const RE2& authorizationPattern() {
  static const RE2 pattern(R"re((?i)(authorization:\s*)(bearer\s+)?[^\s"']+)re");
  return pattern;
}

const RE2& tildePathPattern() {
  static const RE2 pattern(R"re(~/(?:Dev|\.config|\.cache)(?:/[^\s"']*)?)re");
  return pattern;
}

const RE2& absolutePathPattern() {
  static const RE2 pattern(R"re((^|[\s"'=:(])(/[^/\s"'<>][^\s"'<>]*))re");
  return pattern;
}

// RE2 matches only valid UTF-8, so a stray byte would end a path match early and leave the
// rest of the path in the clear. Every invalid byte becomes U+FFFD, which the path classes
// match like any other character.
std::string validUtf8(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    Rune rune = decodeRune(text, pos);
    if (rune.code == 0xFFFD && rune.length == 1) {
      out.append(text.substr(copied, pos - copied));
      appendRune(out, rune.code);
      copied = pos + 1;
    }
    pos += rune.length;
  }
  if (copied == 0) {
    return std::string(text);
  }
  out.append(text.substr(copied));
  return out;
}

// The home directory's pattern, built from HOME as it is now. Compiling it costs far more
// than matching a short string, so each thread keeps the last one and rebuilds it only
// when HOME has changed. nullptr when there is no usable home directory.
const RE2* homePattern() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return nullptr;
  }
  std::string cleaned = filepathCleanForPattern(validUtf8(home));
  if (cleaned.empty()) {
    return nullptr;
  }
  thread_local std::string builtFor;
  thread_local std::unique_ptr<RE2> built;
  if (built == nullptr || builtFor != cleaned) {
    RE2::Options options;
    options.set_log_errors(false);
    built = std::make_unique<RE2>(RE2::QuoteMeta(cleaned) + R"re((?:/[^\s"']*)?)re", options);
    builtFor = std::move(cleaned);
  }
  return built->ok() ? built.get() : nullptr;
}

}  // namespace

std::string redactBridgeString(std::string_view text) {
  std::string out = validUtf8(text);
  RE2::GlobalReplace(&out, tokenPattern(), R"(\1[redacted])");
  RE2::GlobalReplace(&out, authorizationPattern(), R"(\1[redacted])");
  if (const RE2* home = homePattern()) {
    RE2::GlobalReplace(&out, *home, kLocalPath);
  }
  RE2::GlobalReplace(&out, tildePathPattern(), kLocalPath);
  RE2::GlobalReplace(&out, absolutePathPattern(), R"(\1[local path])");
  return out;
}

std::string filepathCleanForPattern(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    }
  }
  while (!out.empty() && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

bool bridgeSensitiveKey(std::string_view key) {
  static constexpr std::array<std::string_view, 5> kSensitive = {
      "token", "apikey", "api_key", "authorization", "implementation_prompt"};
  std::string lowered = toLower(trimSpace(key));
  for (std::string_view sensitive : kSensitive) {
    if (lowered == sensitive) {
      return true;
    }
  }
  return false;
}

void redactBridgeValueInPlace(json::Value& root, bool inSchema) {
  // An explicit stack instead of recursion: a value may be nested 10,000 levels deep.
  std::vector<std::pair<json::Value*, bool>> pending{{&root, inSchema}};
  while (!pending.empty()) {
    auto [value, schema] = pending.back();
    pending.pop_back();
    if (const std::string* text = value->string()) {
      *value = json::Value(redactBridgeString(*text));
    } else if (json::Array* items = value->array()) {
      for (json::Value& item : *items) {
        pending.emplace_back(&item, schema);
      }
    } else if (json::Object* members = value->object()) {
      // Members move node by node into a fresh map under their redacted keys; a node keeps
      // its address, so the pointers stacked for later stay valid after the swap.
      json::Object renamed;
      while (!members->empty()) {
        auto node = members->extract(members->begin());
        const bool sensitive = !schema && bridgeSensitiveKey(node.key());
        const bool childSchema = schema || node.key() == "inputSchema";
        if (sensitive) {
          node.mapped() = json::Value(kRedacted);
        }
        node.key() = redactBridgeString(node.key());
        // Two keys that redact alike: the first in byte order stays, the other is dropped.
        auto inserted = renamed.insert(std::move(node));
        if (inserted.inserted && !sensitive) {
          pending.emplace_back(&inserted.position->second, childSchema);
        }
      }
      members->swap(renamed);
    }
  }
}

json::Value redactBridgeValueInContext(const json::Value& value, bool inSchema) {
  json::Value copy = value;
  redactBridgeValueInPlace(copy, inSchema);
  return copy;
}

json::Value redactBridgeValue(const json::Value& value) {
  return redactBridgeValueInContext(value, false);
}

std::string redactBridgePayload(std::string_view message) {
  Result<json::Value> value = json::parseExact(message, json::NumberMode::Float64);
  if (!value) {
    return redactBridgeString(message);
  }
  redactBridgeValueInPlace(*value, false);
  return json::write(*value);
}

}  // namespace zindlebot::bridge

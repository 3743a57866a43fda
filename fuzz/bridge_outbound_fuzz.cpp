// Filters any line from the child, with mutations off and on. Whatever is sent keeps no home
// directory, token value or authorization credential outside the top-level ID, which goes
// back exactly as the child wrote it; a tool list never offers a tool that may not cross.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/policy.h"
#include "bridge_fuzz_checks.h"

namespace {

using namespace zindlebot;
using namespace zindlebot::bridge;

void check(bool ok, const char* what, std::string_view input) {
  bridge_fuzz::check(ok, "bridge_outbound_fuzz", what, input);
}

// Every string and key of a decoded value, checked as redacted text.
void checkStrings(const json::Value& root, std::string_view input) {
  std::vector<const json::Value*> pending{&root};
  while (!pending.empty()) {
    const json::Value* value = pending.back();
    pending.pop_back();
    if (const std::string* text = value->string()) {
      const char* fault = bridge_fuzz::redactionFault(*text);
      check(fault == nullptr, fault, input);
    } else if (const json::Array* items = value->array()) {
      for (const json::Value& item : *items) {
        pending.push_back(&item);
      }
    } else if (const json::Object* members = value->object()) {
      for (const auto& [key, member] : *members) {
        const char* fault = bridge_fuzz::redactionFault(key);
        check(fault == nullptr, fault, input);
        pending.push_back(&member);
      }
    }
  }
}

void checkToolList(const bridgePolicy& policy, const json::Value& sent, std::string_view input) {
  const json::Value* result = sent.find("result");
  const json::Value* tools = result != nullptr ? result->find("tools") : nullptr;
  if (tools == nullptr || tools->array() == nullptr) {
    return;
  }
  for (const json::Value& entry : *tools->array()) {
    const json::Value* name = entry.find("name");
    check(name != nullptr && name->string() != nullptr && policy.toolVisible(*name->string()),
          "tool list offers a tool that may not cross", input);
  }
}

void checkPolicy(bool allowDevMutations, std::string_view input) {
  const bridgePolicy policy = newBridgePolicy(allowDevMutations);
  const std::string sent = policy.filterOutbound(input);
  Result<json::Value> first = json::parseFirst(input, json::NumberMode::ExactText);
  if (!first || first->object() == nullptr) {
    // Sent as redacted text, or as a redacted value when the line is one JSON value.
    Result<json::Value> value = json::parseExact(sent, json::NumberMode::Float64);
    if (value) {
      checkStrings(*value, input);
    } else {
      const char* fault = bridge_fuzz::redactionFault(sent);
      check(fault == nullptr, fault, input);
    }
    return;
  }
  Result<json::Value> value = json::parseExact(sent, json::NumberMode::ExactText);
  check(value.has_value() && value->object() != nullptr, "object line not sent as an object",
        input);
  const json::Value* id = first->find("id");
  auto sentId = value->object()->extract("id");
  check((id == nullptr) == sentId.empty(), "ID added or lost", input);
  check(id == nullptr || sentId.mapped() == *id, "ID changed", input);
  checkToolList(policy, *value, input);
  checkStrings(*value, input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HOME", bridge_fuzz::kHome, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkPolicy(false, input);
  checkPolicy(true, input);
  return 0;
}

// Redacts any text: the result is valid UTF-8 and keeps no home directory, token value or
// authorization credential. The first bytes also choose an odd home directory to redact.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bridge/redaction.h"
#include "bridge_fuzz_checks.h"
#include "common/text.h"

namespace {

bool validUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    zindlebot::Rune rune = zindlebot::decodeRune(text, pos);
    if (rune.code == 0xFFFD && rune.length == 1) {
      return false;
    }
    pos += rune.length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HOME", bridge_fuzz::kHome, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string redacted = zindlebot::bridge::redactBridgeString(input);
  bridge_fuzz::check(validUtf8(redacted), "bridge_redact_fuzz", "invalid UTF-8 out", input);
  const char* fault = bridge_fuzz::redactionFault(redacted);
  bridge_fuzz::check(fault == nullptr, "bridge_redact_fuzz", fault, input);

  // A home directory made of characters that mean something to a pattern or to the cleaning
  // (the environment keeps every value ever set, so the set of homes is kept small). It must
  // make a usable pattern, and an absolute one must be gone from a text that names it.
  static constexpr std::string_view kHomeChars = "/a.*(\\[ \xff~";
  std::string home = "/";
  for (size_t i = 0; i < 4 && i < input.size(); ++i) {
    home += kHomeChars[static_cast<unsigned char>(input[i]) % kHomeChars.size()];
  }
  setenv("HOME", home.c_str(), 1);
  const std::string cleaned = zindlebot::bridge::filepathCleanForPattern(home);
  const std::string named = zindlebot::bridge::redactBridgeString("x " + home + " y");
  if (cleaned.starts_with('/') && validUtf8(cleaned)) {
    bridge_fuzz::check(named.find(cleaned) == std::string::npos, "bridge_redact_fuzz",
                       "home directory left in redacted text", input);
  }
  setenv("HOME", bridge_fuzz::kHome, 1);
  return 0;
}

// Reads any input with both entry points and both number modes; whatever reads must write
// and read back to an equal value, compact and indented, and agree with the other readings.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json.h"

namespace {

using zindlebot::Result;
using namespace zindlebot::json;

void check(bool ok, const char* what, std::string_view input) {
  if (!ok) {
    std::fprintf(stderr, "json_fuzz: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
  }
}

void checkError(const Result<Value>& r, std::string_view input) {
  if (!r) {
    const std::string& text = r.error().text();
    check(!text.empty() && text.find('\n') == std::string::npos, "error is not one line", input);
  }
}

void checkRoundTrip(const Value& v, NumberMode mode, std::string_view input) {
  std::string compact = write(v);
  auto again = parseExact(compact, mode);
  check(again.has_value(), "compact output does not read back", input);
  check(*again == v, "compact output reads back different", input);
  check(write(*again) == compact, "compact output is not stable", input);

  std::string indented = writeIndented(v);
  auto fromIndented = parseExact(indented, mode);
  check(fromIndented.has_value(), "indented output does not read back", input);
  check(*fromIndented == v, "indented output reads back different", input);

  Writer writer(true);
  writer.beginArray();
  writer.value(v);
  writer.endArray();
  auto wrapped = parseExact(writer.text(), mode);
  // One more level may pass the depth limit; otherwise the wrapped value must come back.
  if (wrapped) {
    const Array* items = wrapped->array();
    check(items != nullptr && items->size() == 1 && (*items)[0] == v,
          "streamed value reads back different", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto firstText = parseFirst(input, NumberMode::ExactText);
  auto exactText = parseExact(input, NumberMode::ExactText);
  auto firstFloat = parseFirst(input, NumberMode::Float64);
  auto exactFloat = parseExact(input, NumberMode::Float64);
  for (const auto* r : {&firstText, &exactText, &firstFloat, &exactFloat}) {
    checkError(*r, input);
  }

  if (exactText) {
    check(firstText && *firstText == *exactText, "exact read differs from first read", input);
  }
  if (exactFloat) {
    check(firstFloat && *firstFloat == *exactFloat, "exact read differs from first read", input);
  }
  if (firstText) {
    checkRoundTrip(*firstText, NumberMode::ExactText, input);
    // Converting the exact numbers must give what a float read gives.
    auto converted = toFloatNumbers(*firstText);
    check(converted.has_value() == firstFloat.has_value(),
          "number conversion and float read disagree", input);
    if (converted) {
      check(*converted == *firstFloat, "number conversion and float read differ", input);
    }
  }
  if (firstFloat) {
    checkRoundTrip(*firstFloat, NumberMode::Float64, input);
  }
  return 0;
}

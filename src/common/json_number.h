#pragma once
/// Conversion of JSON number text to a 64-bit float, shared by the reader and the value type.

#include <optional>
#include <string_view>

namespace zindlebot::json {

/// The correctly rounded float of a valid JSON number text. A magnitude too small for a
/// float gives (signed) zero; nullopt when the magnitude is too large for a float.
std::optional<double> numberTextToDouble(std::string_view text);

}  // namespace zindlebot::json

#pragma once
/// Parsing URL texts, and the form encoding of query strings.

#include <boost/url/url.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zindlebot::search {

/// Parses an absolute URL or a relative reference, with the scheme lower-cased. Bytes
/// outside ASCII (raw UTF-8 in a link or a Location header) are percent-encoded first;
/// anything else RFC 3986 does not allow fails. The error reads `parse "TEXT": reason`.
Result<boost::urls::url> parseURL(std::string_view text);

/// Form encoding: letters, digits and "-_.~" kept, space as "+", every other byte as "%XX"
/// with upper-case hex digits.
std::string formEncode(std::string_view s);

/// Form decoding: "+" is a space and "%XX" (either letter case) is that byte. nullopt when a
/// "%" is not followed by two hex digits.
std::optional<std::string> formDecode(std::string_view s);

}  // namespace zindlebot::search

#pragma once
/// Decoding HTML character references in text, as an HTML5 parser does outside attributes.

#include <string>
#include <string_view>

namespace zindlebot {

/// Replaces every character reference in `s` with the text it stands for:
/// - named references from the HTML5 list; a name may lack its ";" only where the list
///   allows that ("&amp" and "&copy2024" decode, "&hellip" does not), and an unknown name
///   decodes its longest known legacy prefix ("&notit;" gives "¬it;");
/// - decimal "&#65;" and hexadecimal "&#x41;" references, the ";" optional. Zero, surrogates
///   and values past U+10FFFF become U+FFFD; 0x80-0x9F are read as Windows-1252, as browsers
///   do; every other value is kept as that code point.
/// Anything that is not a reference, a lone "&" included, is copied unchanged. Invalid UTF-8
/// in `s` passes through as it is.
std::string unescapeHTML(std::string_view s);

}  // namespace zindlebot

#pragma once
/// The HTML5 named character references.

#include <optional>
#include <string_view>

namespace zindlebot {

/// The replacement text (UTF-8) of the named reference `name`, the text after "&" including
/// its ";" where there is one: "amp;" and the legacy "amp" are both known, "hellip" is not.
/// nullopt for unknown names.
std::optional<std::string_view> lookupHTMLEntity(std::string_view name);

/// The longest name that may stand without a ";" ("frac34" and the like).
inline constexpr size_t kLongestEntityWithoutSemicolon = 6;

}  // namespace zindlebot
